// Whether the console can open a window before Qt tries to (Qt aborts the process when its
// platform cannot connect to the display).
#pragma once

#include <optional>
#include <string>

struct xcb_connection_t;

namespace tovra::console {

// Looks at the display once. On X11 the connection it opened stays open until release() or the
// end of the check: an X server whose last client leaves resets itself, and a connection made
// during that reset (Qt's own, a moment later) waits for it to finish, which on Xvfb costs
// hundreds of milliseconds.
class DisplayCheck {
 public:
  DisplayCheck();
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;

  // The problem that keeps the console from opening a window, or nothing when it can.
  const std::optional<std::string>& problem() const { return problem_; }

  // Closes the check's own connection; call it once Qt holds a connection of its own.
  void release();

 private:
  std::optional<std::string> problem_;
  xcb_connection_t* connection_ = nullptr;
};

}  // namespace tovra::console
