// The notification-area icon's tooltip and menu, as the agent's state makes them.
#include "desktop/tray_menu.hpp"

#include <gtest/gtest.h>

namespace {

using tovra::desktop::chosenPrinter;
using tovra::desktop::TrayItem;
using tovra::desktop::trayMenu;
using tovra::desktop::TrayState;
namespace ids = tovra::desktop;

// The menu as lines: "-" for a separator, "[x]" for a check, "(off)" for a disabled item, "*"
// for the default item, a submenu's items indented under it.
std::vector<std::string> lines(const std::vector<TrayItem>& items, const std::string& indent = "") {
  std::vector<std::string> out;
  for (const TrayItem& item : items) {
    // A separator is drawn as its dash alone; its text and flags are not looked at.
    if (item.kind == TrayItem::Kind::Separator) {
      out.push_back(indent + "-");
      continue;
    }
    // The marks have a fixed order that the expected menus must follow: check, text, "(off)", then
    // "*". A checked printer in the submenu comes out as "  [x] Labels & Tags".
    std::string text = indent + (item.checked ? "[x] " : "") + item.text;
    if (!item.enabled) text += " (off)";
    if (item.isDefault) text += " *";
    out.push_back(text);
    for (auto& child : lines(item.children, indent + "  "))
      out.push_back(child);
  }
  return out;
}

// Each case compares the whole menu, so an item added, dropped or moved in trayMenu() needs a
// change in all three lists.
TEST(TrayMenu, ShowsTheStateInTooltipAndItems) {
  TrayState running;
  running.running = true;
  running.port = 4545;
  // This text must not appear in the result: while running, the tooltip and first item are made
  // from the port.
  running.statusText = "Tovra SaaS Engine running on port 4545";
  // The ampersand must come through unchanged in the item's text.
  running.printers = {{"Office", false}, {"Labels & Tags", true}};
  running.startAtLogin = true;

  // running is left at its default, so the status text is shown instead, under an "offline"
  // tooltip.
  TrayState taken;
  taken.port = 4545;
  taken.statusText = "Error: Port 4545 is already in use (Only one usage of each socket address).";
  // A known holder adds one line to the tooltip and one disabled item; the starting case has none
  // and gets neither.
  taken.portHolder = "the Tovra service";

  TrayState starting;
  starting.port = 8080;
  starting.statusText = "Initializing...";

  struct Case {
    const char* name;
    TrayState state;
    std::string tooltip;
    std::vector<std::string> menu;
  };
  const Case cases[] = {
      {"running",
       running,
       "Tovra: running on port 4545",
       {"Running on port 4545 (off)", "-", "Open console *", "Printers", "  Office",
        "  [x] Labels & Tags", "-", "[x] Start at login", "Restart service", "-", "Quit"}},
      {"port taken",
       taken,
       "Tovra: offline\n" + taken.statusText + "\nPort 4545 is used by the Tovra service",
       {taken.statusText + " (off)", "Port 4545 is used by the Tovra service (off)", "-",
        "Open console *", "Printers", "  No printers (off)", "-", "Start at login",
        "Restart service", "-", "Quit"}},
      {"starting",
       starting,
       "Tovra: offline\nInitializing...",
       {"Initializing... (off)", "-", "Open console *", "Printers", "  No printers (off)", "-",
        "Start at login", "Restart service", "-", "Quit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto menu = trayMenu(c.state);
    EXPECT_EQ(menu.tooltip, c.tooltip);
    EXPECT_EQ(lines(menu.items), c.menu);
  }
}

// The ids the icon sends back name the commands and printers of the state that showed them.
TEST(TrayMenu, IdsChooseCommandsAndPrinters) {
  TrayState state;
  state.running = true;
  state.printers = {{"Office", true}, {"Labels", false}};
  const auto menu = trayMenu(state);

  // Keyed by text, so the items looked up below need distinct texts. Printers sit one level down,
  // in a submenu, hence the inner loop.
  std::map<std::string, int> idOf;
  for (const auto& item : menu.items) {
    idOf[item.text] = item.id;
    for (const auto& child : item.children)
      idOf[child.text] = child.id;
  }
  // A text missing from the menu yields 0 from the map, so a renamed item shows up here as a wrong
  // id.
  EXPECT_EQ(idOf["Open console"], ids::kOpenConsole);
  EXPECT_EQ(idOf["Start at login"], ids::kStartAtLogin);
  EXPECT_EQ(idOf["Restart service"], ids::kRestartService);
  EXPECT_EQ(idOf["Quit"], ids::kQuit);
  EXPECT_EQ(chosenPrinter(state, idOf["Office"]), "Office");
  EXPECT_EQ(chosenPrinter(state, idOf["Labels"]), "Labels");
  // Printer ids count up from kFirstPrinter in list order. Two printers use offsets 0 and 1, so
  // offset 2 is the first past the end and must choose nothing.
  EXPECT_EQ(chosenPrinter(state, ids::kFirstPrinter + 2), std::nullopt);
  // A command's id must not be taken for a printer either.
  EXPECT_EQ(chosenPrinter(state, ids::kQuit), std::nullopt);
}

}  // namespace
