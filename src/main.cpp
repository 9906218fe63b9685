// Entry point of the Tovra print agent.
//
//   tovra --headless [--port N]   the print service only, no window
//   tovra [--port N]              the operator console with the print service
//   tovra --screenshot DIR        the console's four tabs as PNG files in DIR, then exit
//   tovra --autostart on|off      open the console at every login of this user, or no longer
//   tovra --console-url           a one-time login URL of the running web console
//   tovra --open-console          that URL, opened in the system's browser
//
// The Windows build (tovra.exe) has no Qt console: without --headless it runs the desktop mode,
// the print service with a notification-area icon and the web console (--background: started at
// login). There
//   tovra --service install|uninstall   registers the headless service with Windows, or removes it
#ifndef _WIN32
#include <dlfcn.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/console_module.hpp"
#include "app/engine_setup.hpp"
#include "app/stop_requests.hpp"
#include "desktop/autostart.hpp"
#include "engine/api/print_service.hpp"
#include "engine/asio.hpp"
#include "engine/codec/number.hpp"
#include "engine/log/console.hpp"
#include "engine/log/error_entry.hpp"
#include "engine/operator/app_state.hpp"
#include "engine/printing/printing_channel.hpp"
#include "web/console_url.hpp"
#include "web/loop_in_place.hpp"
#include "web/web_console.hpp"
#ifdef _WIN32
#include "desktop/desktop_mode_windows.hpp"
#include "desktop/service_install_windows.hpp"
#include "engine/settings/registry_settings.hpp"
#endif

namespace {

using namespace tovra;

struct Options {
  bool headless = false;
  int port = 4545;
  std::optional<std::string> screenshotDir;
  std::optional<bool> autostart;
  bool consoleUrl = false;
  bool openConsole = false;
  // Windows: started at login; --service install (true) or uninstall (false).
  bool background = false;
  std::optional<bool> service;
};

[[noreturn]] void usage(std::string_view problem) {
  if (!problem.empty())
    std::fprintf(stderr, "tovra: %.*s\n", static_cast<int>(problem.size()), problem.data());
  std::fputs(
      "usage: tovra [--headless] [--port N] [--screenshot DIR] [--autostart on|off]\n"
      "       tovra --console-url | --open-console\n"
#ifdef _WIN32
      "       tovra --background | --service install|uninstall\n"
#endif
      ,
      stderr);
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--port" && i + 1 < argc) {
      std::string_view text = argv[++i];
      // Blanks before the number and a sign are taken, as they always were.
      if (const auto start = text.find_first_not_of(" \t\n\v\f\r"); start != text.npos)
        text.remove_prefix(start);
      const auto value = number::readInteger(text);
      if (!value || *value < 0 || *value > 65535) usage("--port needs a number from 0 to 65535");
      options.port = static_cast<int>(*value);
    } else if (arg == "--screenshot" && i + 1 < argc) {
      options.screenshotDir = argv[++i];
    } else if (arg == "--autostart" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (value != "on" && value != "off") usage("--autostart needs on or off");
      options.autostart = value == "on";
    } else if (arg == "--console-url") {
      options.consoleUrl = true;
    } else if (arg == "--open-console") {
      options.openConsole = true;
#ifdef _WIN32
    } else if (arg == "--background") {
      options.background = true;
    } else if (arg == "--service" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (value != "install" && value != "uninstall") usage("--service needs install or uninstall");
      options.service = value == "install";
#endif
    } else if (arg == "--help" || arg == "-h") {
      usage("");
    } else {
      usage("unknown argument " + std::string(arg));
    }
  }
  if (options.headless && options.screenshotDir)
    usage("--screenshot needs the console, not --headless");
  if (options.autostart && argc != 3) usage("--autostart goes alone");
  if (options.service && argc != 3) usage("--service goes alone");
  if (options.background && options.headless) usage("--background is the desktop mode's");
  if ((options.consoleUrl || options.openConsole) && argc != 2)
    usage("--console-url and --open-console go alone");
  return options;
}

// Runs the service loop until it ends. A failure that escapes a completion handler is logged; the
// service keeps serving.
void runServiceLoop(asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& error) {
      log::errorLine(
          log::errorEntry(std::chrono::system_clock::now(), {"Asynchronous error", error.what()}));
    } catch (...) {
      log::errorLine(log::errorEntry(std::chrono::system_clock::now(),
                                     {"Asynchronous error", "unknown failure"}));
    }
  }
}

int runHeadless(const Options& options) {
  asio::io_context io{1};
  const api::ServiceSetup setup = app::prepareEngine();
  api::PrintService printService(io.get_executor(), setup);
  int exitCode = 0;
  // The web console runs here only when asked for: a service's console would be open to every
  // local user who can read its file's folder, and test runs must not fight over its port. Without
  // a window its app state lives on the service loop.
  const auto consolePort = web::consolePortFromEnvironment(false);
  std::optional<web::LoopInPlace> stateLoop;
  std::optional<operator_::AppState> appState;
  std::unique_ptr<web::WebConsole> webConsole;

  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        const auto result = co_await printService.startServer(options.port);
        log::line(result.text);
        if (!result.listening) {
          exitCode = 1;
          io.stop();
          co_return;
        }
        if (consolePort) {
          stateLoop.emplace(io.get_executor(), printService, setup.downloads);
          appState.emplace(*stateLoop);
          appState->setPort(options.port);
          appState->setServerInfo(result.text, true);
          webConsole = std::make_unique<web::WebConsole>(io.get_executor(), *appState);
          if (webConsole->start(*consolePort)) appState->fetchPrinters();
        }
      },
      asio::detached);

  // A request to stop closes the listener and its connections, then ends the loop.
  bool stopping = false;
  app::StopRequests stopRequests(io, [&] {
    if (std::exchange(stopping, true)) return;
    asio::co_spawn(io, printService.stopServer(), [&](std::exception_ptr) { io.stop(); });
  });

  runServiceLoop(io);
  webConsole.reset();
  printing::installChannel(nullptr);
  return exitCode;
}

#ifdef _WIN32

int runAutostart(bool on) {
  return desktop::runAutostart(on);
}

void prepareProcess() {}

// The desktop mode: the print service with its notification-area icon, and beside it the web
// console (on by default, as beside the Qt window) over the icon's app state.
int runWithConsole(int, char**, const Options& options) {
  const auto besideService = web::consoleBesideView();
  return desktop::runDesktop({.port = options.port,
                              .background = options.background,
                              .prepareEngine = app::prepareEngine,
                              .runLoop = runServiceLoop,
                              .besideService = besideService,
                              .console = desktop::childProcessConsoleOpener()});
}

#else

int runAutostart(bool on) {
  return desktop::runAutostart(on);
}

// A write to a connection the client closed is an error of that connection, not the end of the
// process; and many keep-alive browser connections must not run it out of descriptors.
void prepareProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

#ifdef TOVRA_CONSOLE_MODULE
// The entry of the console module: beside the executable in a build tree, in lib/tovra beside
// its bin folder when installed. Null, with `problem` set, when there is none or it cannot load.
app::ConsoleEntry consoleEntry(std::string& problem) {
  std::error_code ec;
  const auto folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  for (const auto& path : {folder / TOVRA_CONSOLE_MODULE,
                           folder.parent_path() / "lib" / "tovra" / TOVRA_CONSOLE_MODULE}) {
    if (!std::filesystem::exists(path, ec)) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module ? dlsym(module, app::kConsoleEntry) : nullptr;
    if (!entry) {
      const char* error = dlerror();
      problem = error ? error : path.string() + " has no entry";
    }
    return reinterpret_cast<app::ConsoleEntry>(entry);
  }
  problem = std::string(TOVRA_CONSOLE_MODULE) + " is not installed beside " + folder.string();
  return nullptr;
}
#endif

// The operator console with the print service; a build without the console says so and runs the
// service headless.
int runWithConsole(int argc, char** argv, const Options& options) {
#ifdef TOVRA_CONSOLE_MODULE
  std::string reason;
  if (const auto entry = consoleEntry(reason))
    return entry(argc, argv, options.port,
                 options.screenshotDir ? options.screenshotDir->c_str() : nullptr);
  const std::string problem = "the operator console cannot be loaded (" + reason + ")";
  if (options.screenshotDir) usage(problem);
#else
  (void)argc;
  (void)argv;
  const std::string problem = "this build has no operator console";
  if (options.screenshotDir) usage(problem + " to take pictures of");
#endif
  log::errorLine("tovra: " + problem + "; running the print service headless");
  return runHeadless(options);
}

#endif

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  if (options.autostart) return runAutostart(*options.autostart);
#ifdef _WIN32
  if (options.service) return desktop::runServiceCommand(*options.service);
#endif
  if (options.consoleUrl) return web::printConsoleUrl();
  if (options.openConsole) return web::openConsole();
  prepareProcess();
  if (!options.headless) return runWithConsole(argc, argv, options);
  // Started by the service manager, the service runs under it; from a console or a script the
  // manager refuses at once, and the service runs here.
  // A Windows service has its settings in the registry, which only administrators can write.
  if (app::runUnderServiceManager([&] {
#ifdef _WIN32
        for (const auto& warning : settings::loadRegistrySettings())
          log::errorLine("WARNING - " + warning);
#endif
        return runHeadless(options);
      }))
    return 0;
  return runHeadless(options);
}
