#include "desktop/tray_menu.hpp"

namespace tovra::desktop {

namespace {

TrayItem command(int id, std::string text) {
  TrayItem item;
  item.id = id;
  item.text = std::move(text);
  return item;
}

TrayItem line(std::string text) {
  TrayItem item;
  item.text = std::move(text);
  item.enabled = false;
  return item;
}

TrayItem separator() {
  TrayItem item;
  item.kind = TrayItem::Kind::Separator;
  return item;
}

std::string holderLine(const TrayState& state) {
  return "Port " + std::to_string(state.port) + " is used by " + *state.portHolder;
}

}  // namespace

TrayMenu trayMenu(const TrayState& state) {
  TrayMenu menu;
  const std::string port = std::to_string(state.port);
  if (state.running) {
    menu.tooltip = "Tovra: running on port " + port;
  } else {
    menu.tooltip = "Tovra: offline";
    if (!state.statusText.empty()) menu.tooltip += "\n" + state.statusText;
    if (state.portHolder) menu.tooltip += "\n" + holderLine(state);
  }

  menu.items.push_back(line(state.running              ? "Running on port " + port
                            : state.statusText.empty() ? "Offline"
                                                       : state.statusText));
  if (!state.running && state.portHolder) menu.items.push_back(line(holderLine(state)));
  menu.items.push_back(separator());

  TrayItem open = command(kOpenConsole, "Open console");
  open.isDefault = true;
  menu.items.push_back(std::move(open));

  TrayItem printers;
  printers.kind = TrayItem::Kind::Submenu;
  printers.text = "Printers";
  for (std::size_t i = 0; i < state.printers.size(); ++i) {
    TrayItem printer = command(kFirstPrinter + static_cast<int>(i), state.printers[i].name);
    printer.checked = state.printers[i].isDefault;
    printers.children.push_back(std::move(printer));
  }
  if (printers.children.empty()) printers.children.push_back(line("No printers"));
  menu.items.push_back(std::move(printers));
  menu.items.push_back(separator());

  TrayItem login = command(kStartAtLogin, "Start at login");
  login.checked = state.startAtLogin;
  menu.items.push_back(std::move(login));
  menu.items.push_back(command(kRestartService, "Restart service"));
  menu.items.push_back(separator());
  menu.items.push_back(command(kQuit, "Quit"));
  return menu;
}

std::optional<std::string> chosenPrinter(const TrayState& state, int id) {
  if (id < kFirstPrinter) return std::nullopt;
  const auto index = static_cast<std::size_t>(id - kFirstPrinter);
  if (index >= state.printers.size()) return std::nullopt;
  return state.printers[index].name;
}

}  // namespace tovra::desktop
