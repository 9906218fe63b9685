// The user's own folders, for the desktop integration.
#pragma once

#include <filesystem>
#include <optional>

namespace tovra::desktop {

// The home folder: $HOME, or the password database's entry when HOME is not set.
std::optional<std::filesystem::path> homeFolder();

}  // namespace tovra::desktop
