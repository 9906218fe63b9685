#ifdef _WIN32

#include "desktop/desktop_mode_windows.hpp"

#include <windows.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/stop_requests.hpp"
#include "desktop/autostart.hpp"
#include "desktop/owner_only_windows.hpp"
#include "desktop/port_holder_windows.hpp"
#include "desktop/settings_file.hpp"
#include "desktop/tray_icon_windows.hpp"
#include "engine/log/console.hpp"
#include "engine/operator/app_state.hpp"
#include "engine/operator/printer_record.hpp"
#include "engine/printing/printing_channel.hpp"
#include "web/loop_in_place.hpp"

namespace tovra::desktop {

namespace {

// The user's own key, where the agent notes what it has done once.
constexpr const wchar_t* kUserKey = L"Software\\Tovra";
constexpr const wchar_t* kStartAtLoginOffered = L"StartAtLoginOffered";

// The first desktop-mode start of a user turns start at login on; from then on the user decides
// (the menu's "Start at login" or --autostart).
void offerStartAtLogin() {
  if (RegGetValueW(HKEY_CURRENT_USER, kUserKey, kStartAtLoginOffered, RRF_RT_REG_DWORD, nullptr,
                   nullptr, nullptr) == ERROR_SUCCESS)
    return;
  const AutostartChange change = setAutostart(true);
  log::line(change.message);
  if (!change.done) return;
  const DWORD one = 1;
  RegSetKeyValueW(HKEY_CURRENT_USER, kUserKey, kStartAtLoginOffered, REG_DWORD, &one, sizeof(one));
}

// Started from Explorer, the Run key or a shortcut, a console program gets a console window of
// its own: the desktop mode lets it go. One started from a command prompt shares that prompt's
// console and keeps it, and so do standard handles that are pipes or files.
void leaveOwnConsole() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

void readSettingsFile() {
  const auto file = settingsFilePath();
  if (!file) return;
  if (const auto problem = createSettingsFile(*file)) log::errorLine("WARNING - " + *problem);
  for (const auto& warning : loadSettingsFile(*file))
    log::errorLine("WARNING - " + warning);
}

TrayState trayState(operator_::AppState& app, api::PrintService& service) {
  TrayState state;
  state.running = app.isServerRunning();
  state.port = state.running && service.listeningPort() ? *service.listeningPort() : app.port();
  state.statusText = app.serverStatus();
  if (!state.running) state.portHolder = portHolder(app.port());
  for (const auto& record : app.printers()) {
    if (!operator_::hasName(record)) continue;
    state.printers.push_back(
        {operator_::printerTitle(record), operator_::isDefaultPrinter(record)});
  }
  state.startAtLogin = autostartIsOn();
  return state;
}

}  // namespace

int runDesktop(const DesktopOptions& options) {
  // One agent per user: a second start opens the running one's console, unless a login started
  // it.
  const std::wstring mutexName = L"Local\\Tovra-" + currentUserSid();
  HANDLE instance = CreateMutexW(nullptr, FALSE, mutexName.c_str());
  if (instance && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(instance);
    if (!options.background && options.console) options.console->openConsole();
    return 0;
  }

  leaveOwnConsole();
  readSettingsFile();
  offerStartAtLogin();

  asio::io_context io{1};
  auto work = asio::make_work_guard(io);
  const api::ServiceSetup setup = options.prepareEngine();
  api::PrintService printService(io.get_executor(), setup);
  web::LoopInPlace loop(io.get_executor(), printService, setup.downloads);
  operator_::AppState app(loop);
  app.setPort(options.port);
  std::shared_ptr<void> beside;

  // Stops the print service, then lets the loop end; on the loop, once.
  bool stopping = false;
  auto stop = [&] {
    if (std::exchange(stopping, true)) return;
    asio::co_spawn(io, printService.stopServer(), [&](std::exception_ptr) {
      beside.reset();
      work.reset();
      io.stop();
    });
  };

  std::promise<void> loopEnded;
  std::shared_future<void> ended = loopEnded.get_future().share();
  std::unique_ptr<TrayIcon> tray;
  auto onLoop = [&](auto task) { asio::post(io, std::move(task)); };

  TrayIcon::Handlers handlers;
  handlers.choose = [&](int id, const TrayState& shown) {
    switch (id) {
      case kOpenConsole:
        if (options.console) options.console->openConsole();
        return;
      case kStartAtLogin: {
        const AutostartChange change = setAutostart(!shown.startAtLogin);
        log::line(change.message);
        onLoop([&] { tray->show(trayState(app, printService)); });
        return;
      }
      case kRestartService:
        onLoop([&] { app.initServer({}); });
        return;
      case kQuit:
        onLoop(stop);
        return;
    }
    if (auto printer = chosenPrinter(shown, id))
      onLoop([&app, name = std::move(*printer)] {
        app.setDefaultPrinter(name, [name](std::exception_ptr error) {
          if (error)
            log::errorLine("WARNING - " + name + " could not be made the default printer: " +
                           operator_::failureText(error));
        });
      });
  };
  handlers.menuOpening = [&] { onLoop([&] { app.fetchPrinters(); }); };
  // Windows ends the process once this returns: the service stops first.
  handlers.sessionEnding = [&] {
    onLoop(stop);
    ended.wait_for(std::chrono::seconds(4));
  };
  tray = std::make_unique<TrayIcon>(std::move(handlers), trayState(app, printService));

  // Every change of the state reaches the icon; every start is reported as in headless mode,
  // and a start that listens brings the printer list.
  auto subscription = app.subscribe([&](operator_::AppState::Changes changes) {
    if (changes.contains(operator_::AppState::Property::ServerStatus)) {
      log::line(app.serverStatus());
      if (app.isServerRunning()) {
        app.fetchPrinters();
        if (!beside && options.besideService)
          beside = options.besideService(io.get_executor(), app);
      }
    }
    tray->show(trayState(app, printService));
  });
  asio::post(io, [&] { app.initServer({}); });

  app::StopRequests stopRequests(io, [&] { stop(); });
  std::thread serviceThread([&] {
    options.runLoop(io);
    loopEnded.set_value();
    tray->close();
  });
  const int exitCode = tray->run();
  // The window may also have been closed from outside (a task manager's close).
  onLoop(stop);
  serviceThread.join();
  subscription.reset();
  printing::installChannel(nullptr);
  CloseHandle(instance);
  return exitCode;
}

}  // namespace tovra::desktop

#endif
