#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "web/console_file.hpp"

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
  const std::string text = consoleFileText(file);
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

}  // namespace tovra::web
