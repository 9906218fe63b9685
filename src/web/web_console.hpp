// The web console as the program starts it beside the print service: its listener, the file that
// lets the operator's commands in (written once the listener is bound, removed when the console
// ends), and the operator's state it serves. Lives on the service loop.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/operator/app_state.hpp"
#include "web/console_server.hpp"
#include "web/loop_in_place.hpp"

namespace tovra::web {

inline constexpr unsigned short kDefaultConsolePort = 4546;

// The console's port from TOVRA_CONSOLE_PORT (0 lets the system choose). Unset: the default when
// `onByDefault`, else none. A value that is no port: a console line that says so, and none.
std::optional<unsigned short> consolePortFromEnvironment(bool onByDefault);

class WebConsole {
 public:
  WebConsole(asio::any_io_executor executor, api::PrintService& printService,
             printing::DownloadSettings downloads, ConsoleServerSetup setup = {});
  // Follows the print service's starts in the app state from now on (see appState()).
  // Stops the listener and removes the console's file.
  ~WebConsole();
  WebConsole(const WebConsole&) = delete;
  WebConsole& operator=(const WebConsole&) = delete;

  // Binds the listener and writes the console's file; one console line tells the outcome. When
  // the port cannot be bound (or the file cannot be written) the console stays off and the print
  // service runs on.
  bool start(unsigned short port);

  // The operator's state the console shows. Its service status follows every start of the print
  // service; the program that started the service before the console existed tells it the first.
  operator_::AppState& appState() { return app_; }

 private:
  api::PrintService& printService_;
  LoopInPlace loop_;
  operator_::AppState app_;
  ConsoleServer server_;
  std::optional<std::filesystem::path> file_;
};

}  // namespace tovra::web
