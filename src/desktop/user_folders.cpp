#include "desktop/user_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tovra::desktop {

std::optional<std::filesystem::path> homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  const passwd* entry = getpwuid(getuid());
  if (!entry || !entry->pw_dir || !*entry->pw_dir) return std::nullopt;
  return std::filesystem::path(entry->pw_dir);
}

std::optional<std::filesystem::path> stateFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
    return std::filesystem::path(state) / "tovra";
  const auto home = homeFolder();
  if (!home) return std::nullopt;
  return *home / ".local" / "state" / "tovra";
}

}  // namespace tovra::desktop
