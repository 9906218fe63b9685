/*
 * Finds out whether a display is reachable before QGuiApplication is made, since Qt aborts the
 * process when its platform plugin cannot connect. For Wayland just the variable is checked; for X
 * a real connection is opened and held until release() or destruction.
 */
#include "console/display_check.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace tovra::console {

DisplayCheck::DisplayCheck() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string_view name = platform ? platform : "";
  if (name.starts_with("wayland")) {
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); !wayland || !*wayland)
      problem_ = "no display (WAYLAND_DISPLAY is not set)";
    return;
  }
  // Any other platform chosen on purpose (offscreen, vnc, ...) needs no X display.
  if (!name.empty() && !name.starts_with("xcb")) return;

  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    problem_ = "no display (DISPLAY is not set)";
    return;
  }
  connection_ = xcb_connect(nullptr, nullptr);
  // xcb_connect() returns an object even on failure, and that too must be disconnected.
  if (xcb_connection_has_error(connection_) != 0) {
    release();
    problem_ = "cannot connect to the display " + std::string(display);
  }
}

DisplayCheck::~DisplayCheck() {
  release();
}

void DisplayCheck::release() {
  if (connection_) xcb_disconnect(connection_);
  // Cleared so that the destructor does not disconnect a second time after release().
  connection_ = nullptr;
}

}  // namespace tovra::console
