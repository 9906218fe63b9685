#include "web/console_file.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/codec/number.hpp"

namespace tovra::web {
namespace {

std::optional<std::filesystem::path> homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
    return entry->pw_dir;
  return std::nullopt;
}

[[noreturn]] void fail(const std::filesystem::path& path, const char* what) {
  throw std::runtime_error(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

std::string randomSecret() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw std::runtime_error("the random generator failed");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xf];
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return text;
}

std::optional<std::filesystem::path> consoleFilePath() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::filesystem::path(runtime) / "tovra" / "console";
  if (const auto home = homeFolder()) return *home / ".config" / "tovra" / "console";
  return std::nullopt;
}

void writeConsoleFile(const std::filesystem::path& path, const ConsoleFile& file) {
  // Folders made here are the user's alone; an existing folder is left as it is.
  std::filesystem::path folder;
  for (const auto& part : path.parent_path()) {
    folder /= part;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) fail(folder, "cannot make");
  }

  // The text goes into a fresh file of mode 0600 first and then takes the name, so that no one
  // ever reads a half-written file or one with wider rights.
  const std::filesystem::path temporary = path.string() + ".new";
  ::unlink(temporary.c_str());
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) fail(temporary, "cannot write");
  const std::string text = "port=" + std::to_string(file.port) + "\nsecret=" + file.secret + "\n";
  const bool written = ::fchmod(fd, 0600) == 0 &&
                       ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int writeError = errno;
  if (::close(fd) != 0 || !written) {
    errno = written ? errno : writeError;
    ::unlink(temporary.c_str());
    fail(temporary, "cannot write");
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    errno = renameError;
    fail(path, "cannot write");
  }
}

std::optional<ConsoleFile> readConsoleFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  ConsoleFile file;
  bool hasPort = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("port=")) {
      const auto value = number::readUnsigned(std::string_view(line).substr(5));
      if (!value || *value < 1 || *value > 65535) return std::nullopt;
      file.port = static_cast<unsigned short>(*value);
      hasPort = true;
    } else if (line.starts_with("secret=")) {
      file.secret = line.substr(7);
    }
  }
  if (!hasPort || file.secret.empty()) return std::nullopt;
  return file;
}

void removeConsoleFile(const std::filesystem::path& path, const std::string& secret) {
  const auto file = readConsoleFile(path);
  if (file && file->secret.size() == secret.size() &&
      CRYPTO_memcmp(file->secret.data(), secret.data(), secret.size()) == 0)
    ::unlink(path.c_str());
}

}  // namespace tovra::web
