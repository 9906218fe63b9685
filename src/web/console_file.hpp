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
std::optional<std::filesystem::path> consoleFilePath();

// Writes `file` to `path` with mode 0600 (its folder 0700 when it is made here), replacing what
// was there in one step. Throws std::runtime_error naming the path when that fails.
void writeConsoleFile(const std::filesystem::path& path, const ConsoleFile& file);

// The file at `path`, or none when it is missing or not in the written form.
std::optional<ConsoleFile> readConsoleFile(const std::filesystem::path& path);

// Removes the file at `path` if it still holds `secret` (a console started later owns it else).
void removeConsoleFile(const std::filesystem::path& path, const std::string& secret);

}  // namespace tovra::web
