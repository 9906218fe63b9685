// The user's own folders, for the desktop integration.
#pragma once

#include <filesystem>
#include <optional>

namespace tovra::desktop {

// The home folder: $HOME, or the password database's entry when HOME is not set.
std::optional<std::filesystem::path> homeFolder();

// The agent's own folder for state it keeps between runs: $XDG_STATE_HOME/tovra, else
// ~/.local/state/tovra. Not made here.
std::optional<std::filesystem::path> stateFolder();

}  // namespace tovra::desktop
