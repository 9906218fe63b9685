// The user's settings file, ~/.config/tovra/env: NAME=value lines, the same file the headless
// user unit reads, so that the console opened from the menu or at login has the same settings.
// On Windows the desktop mode reads the same format from %APPDATA%\Tovra\env.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovra::desktop {

struct ParsedSettings {
  std::vector<std::pair<std::string, std::string>> entries;
  // One text per line that could not be read, naming its line number.
  std::vector<std::string> problems;
};

// Reads NAME=value lines as the service manager's environment files hold them: blank lines and
// lines starting with # or ; are skipped, white space around the name and the value is dropped,
// and a value wholly inside double or single quotes loses them.
ParsedSettings parseSettings(std::string_view text);

// <home>/.config/tovra/env (Windows: <roaming application data>\Tovra\env), or nothing when no
// such folder is known.
std::optional<std::filesystem::path> settingsFilePath();

#ifdef _WIN32
// Creates the settings file, with its folder, when it does not exist yet: comments that show
// its form, readable and writable only by the current user. A failure is returned as a warning.
std::optional<std::string> createSettingsFile(const std::filesystem::path& file);
#endif

// Puts the file's settings into this process's environment, leaving alone every name the
// environment already has. A missing file is not a problem; each returned text is a warning.
std::vector<std::string> loadSettingsFile(const std::filesystem::path& file);

}  // namespace tovra::desktop
