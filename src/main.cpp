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
#include "engine/keys/server_service.hpp"
#include "engine/log/console.hpp"
#include "engine/log/error_entry.hpp"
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
// Requests to stop from Windows: Ctrl+C, Ctrl+Break, closing the console window, logging off and
// shutting down, and the service manager's stop. Windows calls the handlers on threads of its
// own; the service stops cleanly on its loop. Windows ends a process once a close, logoff or
// shutdown handler returns: that handler waits until the service has stopped, and the main thread
// ends the process first with exit code 0.
class StopRequests {
 public:
  // Runs `stop` on the service loop when a request comes, while this object lives.
  StopRequests(asio::io_context& io, std::function<void()> stop) {
    std::lock_guard lock(mutex());
    state().io = &io;
    state().stop = std::move(stop);
    state().stopped = false;
    SetConsoleCtrlHandler(&StopRequests::onConsoleEvent, TRUE);
  }
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  // The service has stopped: requests are no longer taken, and a waiting handler may return.
  ~StopRequests() {
    {
      std::lock_guard lock(mutex());
      state().io = nullptr;
      state().stop = nullptr;
      state().stopped = true;
    }
    stoppedChanged().notify_all();
  }

  // Asks the running service to stop; with `wait`, returns once it has stopped (or after a few
  // seconds, which is all Windows allows). False when no service runs.
  static bool request(bool wait) {
    std::unique_lock lock(mutex());
    if (!state().io) return false;
    asio::post(*state().io, state().stop);
    if (wait)
      stoppedChanged().wait_for(lock, std::chrono::seconds(4), [] { return state().stopped; });
    return true;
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

  static BOOL WINAPI onConsoleEvent(DWORD event) {
    return request(event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ? TRUE : FALSE;
  }
};
#endif

std::shared_ptr<printing::PrintingChannel> makeHost() {
#ifdef _WIN32
  return hosts::win32::makeWin32Host(hosts::HostLimits::fromEnvironment());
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
  StopRequests stopRequests(io, stop);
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
      console::errorLine(console::errorEntry(std::chrono::system_clock::now(),
                                             {"Asynchronous error", error.what()}));
    } catch (...) {
      console::errorLine(console::errorEntry(std::chrono::system_clock::now(),
                                             {"Asynchronous error", "unknown failure"}));
    }
  }
  printing::installChannel(nullptr);
  return exitCode;
}

#ifdef _WIN32
// tovra.exe --headless as a Windows service (for example `sc create Tovra binPath=
// "C:\\...\\tovra.exe --headless" start=auto`): the service manager's stop and the system's
// shutdown are clean stops, and the service reports the exit code of the service loop.
namespace service_host {

Options options;
SERVICE_STATUS_HANDLE handle = nullptr;
SERVICE_STATUS status{};

void report(DWORD state, DWORD exitCode = NO_ERROR) {
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  status.dwServiceSpecificExitCode = exitCode;
  status.dwWaitHint = state == SERVICE_STOP_PENDING ? 5000 : 0;
  SetServiceStatus(handle, &status);
}

DWORD WINAPI onControl(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      report(SERVICE_STOP_PENDING);
      StopRequests::request(false);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI serviceMain(DWORD, LPWSTR*) {
  handle = RegisterServiceCtrlHandlerExW(L"", &onControl, nullptr);
  if (!handle) return;
  report(SERVICE_RUNNING);
  report(SERVICE_STOPPED, static_cast<DWORD>(runHeadless(options)));
}

// Runs the service under the service manager; false when the process was not started by it.
bool runAsService(const Options& serviceOptions) {
  options = serviceOptions;
  wchar_t name[] = L"";
  const SERVICE_TABLE_ENTRYW table[] = {{name, &serviceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) != 0;
}

}  // namespace service_host
#endif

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
  // Started by the service manager, the service runs under it; from a console or a script the
  // dispatcher refuses at once, and the service runs here.
  if (service_host::runAsService(options)) return 0;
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
