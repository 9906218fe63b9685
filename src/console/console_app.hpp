// The operator console: the Qt Quick window beside the print service.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/api/print_service.hpp"
#include "engine/operator/app_state.hpp"

namespace tovra::console {

struct ConsoleOptions {
  // The port the print service binds at start.
  int port = 4545;
  // When set, the console writes a picture of each tab into this folder and exits.
  std::optional<std::string> screenshotDir;
  // Reads the settings, installs the printing host and returns the service's setup; called once,
  // on a thread of its own while the toolkit starts.
  std::function<api::ServiceSetup()> prepareEngine;
  // What runs beside the print service on its loop over the window's app state (the web
  // console): made there once the loop runs, and released there before the service stops. The
  // app state lives on the GUI thread and outlives it.
  std::function<std::shared_ptr<void>(asio::any_io_executor, operator_::AppState&)> besideService;
};

// Opens the console and returns the process's exit status once its window has closed (or the
// pictures are written). Without a display it writes one line on standard error and returns 1.
int runConsole(int argc, char** argv, const ConsoleOptions& options);

}  // namespace tovra::console
