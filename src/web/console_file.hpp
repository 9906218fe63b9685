// The file that lets the operator's own commands reach the running console: its port and its
// secret, readable by the user alone. It exists only while a console listens.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovra::web {

struct ConsoleFile {
  unsigned short port = 0;
  std::string secret;
};

// 256 random bits from OpenSSL, as 64 lower-case hex digits. Throws std::runtime_error when the
// generator fails.
std::string randomSecret();

// $XDG_RUNTIME_DIR/tovra/console, else ~/.config/tovra/console; none without either folder.
// On Windows %LOCALAPPDATA%\Tovra\console (the user's local application data folder).
std::optional<std::filesystem::path> consoleFilePath();

// Writes `file` to `path` readable by the user alone, replacing what was there in one step:
// mode 0600 (its folders 0700 when they are made here); on Windows a protected access list that
// grants the user full control and no one else anything (its folders alike when made here).
// Throws std::runtime_error naming the path when that fails.
void writeConsoleFile(const std::filesystem::path& path, const ConsoleFile& file);

// The file's text: "port=N" and "secret=S" lines.
std::string consoleFileText(const ConsoleFile& file);

// The file at `path`, or none when it is missing or not in the written form.
std::optional<ConsoleFile> readConsoleFile(const std::filesystem::path& path);

// Removes the file at `path` if it still holds `secret` (a console started later owns it else).
void removeConsoleFile(const std::filesystem::path& path, const std::string& secret);

}  // namespace tovra::web
