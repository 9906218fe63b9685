// Whether the console can open a window before Qt tries to (Qt aborts the process when its
// platform cannot connect to the display).
#pragma once

#include <optional>
#include <string>

namespace tovra::ui {

// The problem that keeps the console from opening a window, or nothing when it can.
std::optional<std::string> displayProblem();

}  // namespace tovra::ui
