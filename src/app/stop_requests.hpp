// How the system asks the print service to stop: signals on POSIX systems; on Windows the
// console's events and, for a Windows service, the service manager.
#pragma once

#include <functional>
#include <memory>

#include "engine/asio.hpp"

namespace tovra::app {

// While it lives, the system's requests to stop run `stop` on the service loop `io`: SIGINT and
// SIGTERM on POSIX systems; on Windows Ctrl+C, Ctrl+Break, closing the console window, logging
// off and shutting down, and the service manager's stop and shutdown.
class StopRequests {
 public:
  StopRequests(asio::io_context& io, std::function<void()> stop);
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

 private:
  struct Listener;
  std::unique_ptr<Listener> listener_;
};

// Runs `serve` as a service of the system's service manager when that manager started the
// process, reporting the exit code `serve` returns to it; true once it has run. False, without
// running `serve`, when the process was started otherwise: from a console or a script, and always
// on POSIX systems, whose service managers start a service as an ordinary process and stop it
// with SIGTERM.
bool runUnderServiceManager(std::function<int()> serve);

}  // namespace tovra::app
