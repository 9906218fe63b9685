// Entry point of the Tovra print agent.
//
//   tovra --headless [--port N]   the print service only, no window
//   tovra [--port N]              the operator console with the print service
//   tovra --screenshot DIR        the console's four tabs as PNG files in DIR, then exit
//   tovra --autostart on|off      open the console at every login of this user, or no longer
//
// The Windows build (tovra.exe) has no console yet: it runs with --headless only.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/api/auth_middleware.hpp"
#include "engine/api/endpoints.hpp"
#include "engine/api/print_service.hpp"
#include "engine/asio.hpp"
#include "engine/http/log_format.hpp"
#include "engine/keys/server_service.hpp"
#include "engine/log/console.hpp"
#include "engine/printing/download_client.hpp"
#include "engine/printing/printing_channel.hpp"
#include "engine/settings/size_setting.hpp"

#ifdef _WIN32
#include "hosts/win32/win32_host.hpp"
#else
#include "desktop/autostart.hpp"
#include "desktop/settings_file.hpp"
#include "hosts/cups/cups_host.hpp"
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
};

[[noreturn]] void usage(std::string_view problem) {
  if (!problem.empty())
    std::fprintf(stderr, "tovra: %.*s\n", static_cast<int>(problem.size()), problem.data());
  std::fputs("usage: tovra [--headless] [--port N] [--screenshot DIR] [--autostart on|off]\n",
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
      const std::string text = argv[++i];
      char* end = nullptr;
      const long value = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || value < 0 || value > 65535)
        usage("--port needs a number from 0 to 65535");
      options.port = static_cast<int>(value);
    } else if (arg == "--screenshot" && i + 1 < argc) {
      options.screenshotDir = argv[++i];
    } else if (arg == "--autostart" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (value != "on" && value != "off") usage("--autostart needs on or off");
      options.autostart = value == "on";
    } else if (arg == "--help" || arg == "-h") {
      usage("");
    } else {
      usage("unknown argument " + std::string(arg));
    }
  }
  if (options.headless && options.screenshotDir)
    usage("--screenshot needs the console, not --headless");
  if (options.autostart && argc != 3) usage("--autostart goes alone");
  return options;
}

#ifndef _WIN32
// Many keep-alive browser connections must not run the process out of descriptors.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}
#endif

#ifdef _WIN32
// Ctrl+C, Ctrl+Break, closing the console window, logging off and shutting down (the stop of a
// service host) ask the service to stop cleanly. Windows calls the handler on a thread of its
// own and ends the process once a close, logoff or shutdown handler returns: that handler waits
// until the service has stopped, and the main thread ends the process first with exit code 0.
class ConsoleStop {
 public:
  // Runs `stop` on the service loop when an event comes, while this object lives.
  explicit ConsoleStop(asio::io_context& io, std::function<void()> stop) {
    std::lock_guard lock(mutex());
    state().io = &io;
    state().stop = std::move(stop);
    state().stopped = false;
    SetConsoleCtrlHandler(&ConsoleStop::onEvent, TRUE);
  }
  ConsoleStop(const ConsoleStop&) = delete;
  ConsoleStop& operator=(const ConsoleStop&) = delete;

  // The service has stopped: events are no longer taken, and a waiting handler may return.
  ~ConsoleStop() {
    {
      std::lock_guard lock(mutex());
      state().io = nullptr;
      state().stop = nullptr;
      state().stopped = true;
    }
    stoppedChanged().notify_all();
  }

 private:
  struct State {
    asio::io_context* io = nullptr;
    std::function<void()> stop;
    bool stopped = false;
  };
  static State& state() {
    static State s;
    return s;
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& stoppedChanged() {
    static std::condition_variable c;
    return c;
  }

  static BOOL WINAPI onEvent(DWORD event) {
    std::unique_lock lock(mutex());
    if (!state().io) return FALSE;
    asio::post(*state().io, state().stop);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // Windows allows a few seconds before it ends the process anyway.
    stoppedChanged().wait_for(lock, std::chrono::seconds(4), [] { return state().stopped; });
    return TRUE;
  }
};
#endif

std::shared_ptr<printing::PrintingChannel> makeHost() {
#ifdef _WIN32
  return hosts::win32::makeWin32Host(hosts::win32::Win32HostOptions::fromEnvironment());
#else
  return hosts::cups::makeCupsHost(hosts::cups::CupsHostOptions::fromEnvironment());
#endif
}

// The engine as both modes run it, with its settings from the environment: the key gate, the
// download limits, the printing host and its bounds, the request body limit. Missing and bad
// settings are reported once, now, rather than at the first request.
service::ServiceSetup prepareEngine() {
  services::serverService();
  service::ServiceSetup setup;
  setup.downloads = printing::downloadSettingsFromEnvironment();
  printing::installChannel(makeHost());

  setup.addRoutes = [downloads = setup.downloads](http::Router& router) {
    service::addServiceRoutes(router, downloads);
  };
  setup.gate = service::authMiddleware();
  setup.limits.bodyLimit = settings::megabytesFromEnvironment("TOVRA_MAX_BODY_MB", 128);
  return setup;
}

int runHeadless(const Options& options) {
  asio::io_context io{1};
  service::PrintService printService(io.get_executor(), prepareEngine());
  int exitCode = 0;

  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        const auto result = co_await printService.startServer(options.port);
        console::line(result.text);
        if (!result.listening) {
          exitCode = 1;
          io.stop();
        }
      },
      asio::detached);

  // SIGINT and SIGTERM (on Windows the console's events) close the listener and its
  // connections, then end the loop.
  bool stopping = false;
  auto stop = [&] {
    if (std::exchange(stopping, true)) return;
    asio::co_spawn(io, printService.stopServer(), [&](std::exception_ptr) { io.stop(); });
  };
#ifdef _WIN32
  ConsoleStop consoleStop(io, stop);
#else
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) stop();
  });
#endif

  // A failure that escapes a completion handler is logged; the service keeps serving.
  for (;;) {
    try {
      io.run();
      break;
    } catch (const std::exception& error) {
      console::errorLine(
          http::errorEntry(std::chrono::system_clock::now(), {"Asynchronous error", error.what()}));
    } catch (...) {
      console::errorLine(http::errorEntry(std::chrono::system_clock::now(),
                                          {"Asynchronous error", "unknown failure"}));
    }
  }
  printing::installChannel(nullptr);
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
#ifdef _WIN32
  if (options.autostart) {
    std::fputs("tovra: --autostart is not available in this build\n", stderr);
    return 2;
  }
  if (!options.headless) {
    std::fputs("tovra: this build has no operator console; start it with --headless\n", stderr);
    return 2;
  }
  return runHeadless(options);
#else
  if (options.autostart) return desktop::runAutostart(*options.autostart);
  std::signal(SIGPIPE, SIG_IGN);
  raiseDescriptorLimit();
  if (!options.headless) {
#ifdef TOVRA_WITH_CONSOLE
    // A console opened from the menu or at login has no shell that set its settings: it reads
    // the settings file the headless unit reads, for every name the environment does not have.
    if (const auto file = desktop::settingsFilePath()) {
      for (const auto& warning : desktop::loadSettingsFile(*file))
        console::errorLine("WARNING - " + warning);
    }
    return ui::runConsole(argc, argv, {options.port, options.screenshotDir, prepareEngine});
#else
    if (options.screenshotDir) usage("this build has no operator console to take pictures of");
    console::errorLine(
        "tovra: this build has no operator console; running the print service headless");
#endif
  }
  return runHeadless(options);
#endif
}
