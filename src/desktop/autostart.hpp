// Start at login: the user's own XDG autostart entry for the operator console.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::desktop {

// The folder of the user's autostart entries: $XDG_CONFIG_HOME/autostart when that is an absolute
// path, otherwise <home>/.config/autostart. Empty when neither is known.
std::optional<std::filesystem::path> autostartDirectory(const char* xdgConfigHome,
                                                        const char* home);

// One argument of a desktop entry's Exec key, quoted and escaped as freedesktop.org's desktop
// entry format asks. Throws std::invalid_argument for text an Exec key cannot hold (control
// characters).
std::string execArgument(std::string_view argument);

// The autostart entry that opens the console of the program at `executable`.
std::string autostartEntry(const std::filesystem::path& executable);

// Writes or removes <autostart folder>/tovra.desktop for the user who runs it. `message` is one
// line that says what was done, or why nothing could be.
struct AutostartChange {
  bool done = false;
  std::string message;
};
AutostartChange setAutostart(bool on);

// Whether the user's autostart entry exists.
bool autostartIsOn();

// `tovra --autostart on|off`: setAutostart, its line on standard output (a failure's on standard
// error), and the exit status.
int runAutostart(bool on);

}  // namespace tovra::desktop
