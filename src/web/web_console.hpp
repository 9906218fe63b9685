// The web console as the program starts it beside the print service: its listener and the file that
// lets the operator's commands in (written once the listener is bound, removed when the console
// ends), over the one app state of the run, which the Qt console shows too when there is a window.
// Lives on the service loop.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "engine/operator/app_state.hpp"
#include "web/console_server.hpp"

namespace tovra::web {

inline constexpr unsigned short kDefaultConsolePort = 4546;

// The console's port from TOVRA_CONSOLE_PORT (0 lets the system choose). Unset: the default when
// `onByDefault`, else none. A value that is no port: a console line that says so, and none.
std::optional<unsigned short> consolePortFromEnvironment(bool onByDefault);

// What a mode with a view (the Qt window, the notification-area icon) runs beside it once its
// service has started: the web console over the view's own app state, on by default
// (TOVRA_CONSOLE_PORT, read now, chooses its port). Kept running while its answer is kept; an
// empty answer when the console is off.
using BesideView =
    std::function<std::shared_ptr<void>(asio::any_io_executor, operator_::AppState&)>;
BesideView consoleBesideView();

class WebConsole {
 public:
  // Serves `app`, which must outlive the console. The state lives on its own thread (see
  // operator_::ServiceLoop::toStateThread); the console reaches it only through that.
  WebConsole(asio::any_io_executor executor, operator_::AppState& app,
             ConsoleServerSetup setup = {});
  // Stops the listener and removes the console's file.
  ~WebConsole();
  WebConsole(const WebConsole&) = delete;
  WebConsole& operator=(const WebConsole&) = delete;

  // Binds the listener and writes the console's file; one console line tells the outcome. When
  // the port cannot be bound (or the file cannot be written) the console stays off and the print
  // service runs on.
  bool start(unsigned short port);

  // The bound port, once start() has succeeded.
  std::optional<unsigned short> port() const { return server_.port(); }

 private:
  ConsoleServer server_;
  std::optional<std::filesystem::path> file_;
};

}  // namespace tovra::web
