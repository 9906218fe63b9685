// Start at login: the user's own XDG autostart entry for the operator console; on Windows the
// user's Run value, which starts the desktop mode in the background.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::desktop {

#ifdef _WIN32

// The user's Run key, below HKEY_CURRENT_USER, and the value named for the agent there.
inline constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* kRunValue = L"Tovra";

// The command a login runs: `"<executable>" --background`.
std::wstring runCommand(const std::filesystem::path& executable);

#else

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

#endif

// Writes or removes <autostart folder>/tovra.desktop (Windows: the Run value) for the user who
// runs it. `message` is one
// line that says what was done, or why nothing could be.
struct AutostartChange {
  bool done = false;
  std::string message;
};
AutostartChange setAutostart(bool on);

// Whether the user's autostart entry (Windows: the Run value) exists.
bool autostartIsOn();

// `tovra --autostart on|off`: setAutostart, its line on standard output (a failure's on standard
// error), and the exit status.
int runAutostart(bool on);

}  // namespace tovra::desktop
