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
// the print service with a notification-area icon (--background: started at login). There
//   tovra --service install|uninstall   registers the headless service with Windows, or removes it
#ifndef _WIN32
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

#include "app/stop_requests.hpp"
#include "engine/api/auth_middleware.hpp"
#include "engine/api/endpoints.hpp"
#include "engine/api/job_endpoints.hpp"
#include "engine/api/print_service.hpp"
#include "engine/asio.hpp"
#include "engine/codec/number.hpp"
#include "engine/keys/server_service.hpp"
#include "engine/log/console.hpp"
#include "engine/log/error_entry.hpp"
#include "engine/printing/download_client.hpp"
#include "engine/printing/printing_channel.hpp"
#include "engine/printing/submitted_jobs.hpp"
#include "engine/settings/size_setting.hpp"
#include "engine/settings/whole_number.hpp"

#ifdef _WIN32
#include "desktop/autostart.hpp"
#include "desktop/desktop_mode_windows.hpp"
#include "desktop/service_install_windows.hpp"
#include "engine/settings/registry_settings.hpp"
#include "hosts/win32/win32_host.hpp"
#else
#include "desktop/autostart.hpp"
#include "desktop/settings_file.hpp"
#include "desktop/user_folders.hpp"
#include "hosts/cups/cups_host.hpp"
#include "web/console_url.hpp"
#include "web/web_console.hpp"
#endif

#ifdef TOVRA_WITH_CONSOLE
#include "console/console_app.hpp"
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

std::shared_ptr<printing::PrintingChannel> makeHost() {
#ifdef _WIN32
  return hosts::win32::makeWin32Host(hosts::HostLimits::fromEnvironment());
#else
  return hosts::cups::makeCupsHost(hosts::cups::CupsHostOptions::fromEnvironment());
#endif
}

// The list of jobs this agent submitted: in TOVRA_STATE_DIR when it is set, else in the user's
// state folder; in memory only when there is none.
std::shared_ptr<printing::SubmittedJobs> submittedJobsFile() {
  std::optional<std::filesystem::path> folder;
  if (const char* dir = std::getenv("TOVRA_STATE_DIR"); dir && *dir) {
    folder = dir;
  } else {
#ifdef _WIN32
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local)
      folder = std::filesystem::path(local) / "Tovra";
#else
    folder = desktop::stateFolder();
#endif
  }
  if (!folder) return std::make_shared<printing::SubmittedJobs>();
  return std::make_shared<printing::SubmittedJobs>(*folder / "submitted-jobs");
}

// Connections the service keeps open unless TOVRA_MAX_CONNECTIONS says otherwise: 4096, or fewer
// where the descriptor limit would leave fewer than 256 descriptors for downloads, account calls,
// printing and files (never fewer than half of them). Windows sets sockets no such limit.
std::uint64_t defaultConnectionLimit() {
  constexpr std::uint64_t kDefault = 4096;
#ifndef _WIN32
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const std::uint64_t descriptors = limit.rlim_cur;
    const std::uint64_t left = descriptors - std::min<std::uint64_t>(descriptors, 256);
    return std::max<std::uint64_t>(1, std::min(kDefault, std::max(descriptors / 2, left)));
  }
#endif
  return kDefault;
}

// The engine as both modes run it, with its settings from the environment: the key gate, the
// download limits, the printing host and its bounds, the request body limit. Missing and bad
// settings are reported once, now, rather than at the first request.
api::ServiceSetup prepareEngine() {
  keys::serverService();
  api::ServiceSetup setup;
  setup.downloads = printing::downloadSettingsFromEnvironment();
  printing::installChannel(makeHost());
  printing::installSubmittedJobs(submittedJobsFile());

  setup.addRoutes = [downloads = setup.downloads,
                     jobs = api::JobRouteSettings::fromEnvironment()](http::Router& router) {
    api::addServiceRoutes(router, downloads);
    api::addJobRoutes(router, jobs);
  };
  setup.gate = api::authMiddleware();
  setup.limits.bodyLimit = settings::megabytesFromEnvironment("TOVRA_MAX_BODY_MB", 128);
  constexpr std::uint64_t kMostConnections = 1'000'000;
  setup.limits.connectionLimit = settings::wholeNumberFromEnvironment(
      {.name = "TOVRA_MAX_CONNECTIONS",
       .fallback = defaultConnectionLimit(),
       .most = kMostConnections},
      "WARNING - TOVRA_MAX_CONNECTIONS is not a whole number from 1 to " +
          std::to_string(kMostConnections) + "; the default applies.");
  return setup;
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
  const api::ServiceSetup setup = prepareEngine();
  api::PrintService printService(io.get_executor(), setup);
  int exitCode = 0;
#ifndef _WIN32
  // The web console runs here only when asked for: a service's console would be open to every
  // local user who can read its file's folder, and test runs must not fight over its port.
  std::unique_ptr<web::WebConsole> webConsole;
  const auto consolePort = web::consolePortFromEnvironment(false);
#endif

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
#ifndef _WIN32
        if (consolePort) {
          webConsole =
              std::make_unique<web::WebConsole>(io.get_executor(), printService, setup.downloads);
          webConsole->appState().setPort(options.port);
          webConsole->appState().setServerInfo(result.text, true);
          webConsole->start(*consolePort);
        }
#endif
      },
      asio::detached);

  // A request to stop closes the listener and its connections, then ends the loop.
  bool stopping = false;
  app::StopRequests stopRequests(io, [&] {
    if (std::exchange(stopping, true)) return;
    asio::co_spawn(io, printService.stopServer(), [&](std::exception_ptr) { io.stop(); });
  });

  runServiceLoop(io);
#ifndef _WIN32
  webConsole.reset();
#endif
  printing::installChannel(nullptr);
  return exitCode;
}

#ifdef _WIN32

int runAutostart(bool on) {
  return desktop::runAutostart(on);
}

void prepareProcess() {}

// The desktop mode: the print service with its notification-area icon.
int runWithConsole(int, char**, const Options& options) {
  return desktop::runDesktop({.port = options.port,
                              .background = options.background,
                              .prepareEngine = prepareEngine,
                              .runLoop = runServiceLoop,
                              .besideService = {},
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

// The operator console with the print service; a build without the console says so and runs the
// service headless.
int runWithConsole(int argc, char** argv, const Options& options) {
#ifdef TOVRA_WITH_CONSOLE
  // A console opened from the menu or at login has no shell that set its settings: it reads
  // the settings file the headless unit reads, for every name the environment does not have.
  if (const auto file = desktop::settingsFilePath()) {
    for (const auto& warning : desktop::loadSettingsFile(*file))
      log::errorLine("WARNING - " + warning);
  }
  // Beside the window the web console runs only when TOVRA_CONSOLE_PORT asks for it, as in
  // headless mode: it has no page yet, and its app state is not yet the window's.
  const auto consolePort = web::consolePortFromEnvironment(false);
  auto besideService = [consolePort](
                           asio::any_io_executor executor, api::PrintService& printService,
                           printing::DownloadSettings downloads) -> std::shared_ptr<void> {
    if (!consolePort) return nullptr;
    auto webConsole =
        std::make_shared<web::WebConsole>(std::move(executor), printService, std::move(downloads));
    webConsole->start(*consolePort);
    return webConsole;
  };
  return console::runConsole(argc, argv,
                             {options.port, options.screenshotDir, prepareEngine, besideService});
#else
  (void)argc;
  (void)argv;
  if (options.screenshotDir) usage("this build has no operator console to take pictures of");
  log::errorLine("tovra: this build has no operator console; running the print service headless");
  return runHeadless(options);
#endif
}

#endif

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  if (options.autostart) return runAutostart(*options.autostart);
#ifdef _WIN32
  if (options.service) return desktop::runServiceCommand(*options.service);
#endif
#ifndef _WIN32
  if (options.consoleUrl) return web::printConsoleUrl();
  if (options.openConsole) return web::openConsole();
#else
  if (options.consoleUrl || options.openConsole) {
    std::fputs("tovra: this build has no web console yet\n", stderr);
    return 2;
  }
#endif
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
