// The notification-area icon's tooltip and menu as plain data: what the agent's state shows, item
// by item. The Windows icon draws it and sends the chosen item's id back; tests read it anywhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovra::desktop {

struct TrayPrinter {
  std::string name;
  bool isDefault = false;
};

// What the icon shows.
struct TrayState {
  // Whether the print service listens, on `port`, and its status text.
  bool running = false;
  int port = 4545;
  std::string statusText;
  // When the service could not bind its port: what holds it ("the Tovra service",
  // "python.exe (process 1234)"), if that can be told.
  std::optional<std::string> portHolder;
  std::vector<TrayPrinter> printers;
  bool startAtLogin = false;
};

// The ids of the menu's commands. A printer's id is kFirstPrinter plus its place in the list.
enum TrayCommand : int {
  kNoCommand = 0,
  kOpenConsole = 1,
  kStartAtLogin = 2,
  kRestartService = 3,
  kQuit = 4,
  kFirstPrinter = 100,
};

struct TrayItem {
  enum class Kind { Command, Separator, Submenu };
  Kind kind = Kind::Command;
  int id = kNoCommand;
  std::string text;
  bool enabled = true;
  bool checked = false;
  // A bold item is the one the icon's left click chooses.
  bool isDefault = false;
  std::vector<TrayItem> children;

  friend bool operator==(const TrayItem&, const TrayItem&) = default;
};

struct TrayMenu {
  std::string tooltip;
  std::vector<TrayItem> items;
};

TrayMenu trayMenu(const TrayState& state);

// The printer a command id chooses, or nothing when the id names no printer of `state`.
std::optional<std::string> chosenPrinter(const TrayState& state, int id);

}  // namespace tovra::desktop
