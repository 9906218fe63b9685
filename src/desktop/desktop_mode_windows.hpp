// The Windows desktop mode: the print service with a notification-area icon, once per user.
#pragma once
#ifdef _WIN32

#include <functional>
#include <memory>

#include "desktop/console_opener.hpp"
#include "engine/api/print_service.hpp"
#include "engine/asio.hpp"
#include "engine/operator/app_state.hpp"

namespace tovra::desktop {

struct DesktopOptions {
  int port = 4545;
  // Started at login: a second instance ends quietly instead of opening the running one's
  // console.
  bool background = false;
  // The engine's setup, once the settings file has been read.
  std::function<api::ServiceSetup()> prepareEngine;
  // Runs the service loop until it ends.
  std::function<void(asio::io_context&)> runLoop;
  // What runs beside the print service on its loop once it has first started (the web console,
  // over the icon's own app state), kept until the loop ends; may be empty.
  std::function<std::shared_ptr<void>(asio::any_io_executor, operator_::AppState&)> besideService;
  std::shared_ptr<ConsoleOpener> console;
};

// Runs the desktop mode until "Quit", a stop request of the system, or the end of the session;
// returns the exit status.
int runDesktop(const DesktopOptions& options);

}  // namespace tovra::desktop

#endif
