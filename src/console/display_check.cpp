#include "console/display_check.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace tovra::ui {

std::optional<std::string> displayProblem() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string_view name = platform ? platform : "";
  if (name.starts_with("wayland")) {
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); !wayland || !*wayland)
      return "no display (WAYLAND_DISPLAY is not set)";
    return std::nullopt;
  }
  // Any other platform chosen on purpose (offscreen, vnc, ...) needs no X display.
  if (!name.empty() && !name.starts_with("xcb")) return std::nullopt;

  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "no display (DISPLAY is not set)";
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool failed = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (failed) return "cannot connect to the display " + std::string(display);
  return std::nullopt;
}

}  // namespace tovra::ui
