/*
 * Decides from the environment whether and where the web console listens, then runs its server
 * over the operator's state. consoleBesideView settles the port first and hands back a callable
 * that later builds and starts a WebConsole. Its start binds before it writes the console file,
 * and its destructor undoes both in the same order.
 */
#include "web/web_console.hpp"

#include <cstdlib>
#include <exception>

#include "engine/log/console.hpp"
#include "engine/settings/whole_number.hpp"
#include "web/console_file.hpp"
#include "web/playground_routes.hpp"
#include "web/state_routes.hpp"

namespace tovra::web {

std::optional<unsigned short> consolePortFromEnvironment(bool onByDefault) {
  const char* text = std::getenv("TOVRA_CONSOLE_PORT");
  if (!text) return onByDefault ? std::optional(kDefaultConsolePort) : std::nullopt;
  // An optional holding 0 still counts as set, so "0" starts the console while an empty optional
  // keeps it off.
  if (std::string_view(text) == "0") return 0;
  if (const auto port = settings::parseWholeNumber(text, 65535))
    return static_cast<unsigned short>(*port);
  log::line("Operator console not started: TOVRA_CONSOLE_PORT must be a number from 0 to 65535.");
  return std::nullopt;
}

BesideView consoleBesideView() {
  return [port = consolePortFromEnvironment(true)](
             asio::any_io_executor executor, operator_::AppState& app) -> std::shared_ptr<void> {
    if (!port) return nullptr;
    auto webConsole = std::make_shared<WebConsole>(std::move(executor), app);
    webConsole->start(*port);
    // Returned even when start fails; the type-erased pointer still runs ~WebConsole when its last
    // owner lets go.
    return webConsole;
  };
}

namespace {

ConsoleServerSetup withStateRoutes(ConsoleServerSetup setup, operator_::AppState& app) {
  // Replaces any addRoutes the caller put in the setup.
  setup.addRoutes = [&app](http::Router& router, const Guarded& guarded) {
    addStateRoutes(router, guarded, app);
    addPlaygroundRoutes(router, guarded, app);
  };
  return setup;
}

}  // namespace

WebConsole::WebConsole(asio::any_io_executor executor, operator_::AppState& app,
                       ConsoleServerSetup setup)
    : server_(std::move(executor), randomSecret(), withStateRoutes(std::move(setup), app)) {}

WebConsole::~WebConsole() {
  server_.stop();
  if (file_) removeConsoleFile(*file_, server_.secret());
}

bool WebConsole::start(unsigned short port) {
  const ConsoleStart started = server_.start(port);
  if (!started.listening) {
    log::line(started.text);
    return false;
  }
  // Only a bound listener gets a file: no file means no console to open.
  const auto path = consoleFilePath();
  try {
    if (!path) throw std::runtime_error("neither XDG_RUNTIME_DIR nor HOME is set");
    // Takes the port from the server, not the argument, which may be 0.
    writeConsoleFile(*path, {*server_.port(), server_.secret()});
  } catch (const std::exception& error) {
    server_.stop();
    log::line(std::string("Operator console not started: its file cannot be written (") +
              error.what() + ").");
    return false;
  }
  // Set only after a successful write, so the destructor removes no file this console did not
  // write.
  file_ = path;
  log::line(started.text);
  return true;
}

}  // namespace tovra::web
