#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/stop_requests.hpp"

namespace tovra::app {
namespace {

// Windows calls the console's and the service manager's handlers on threads of its own; the
// service stops cleanly on its loop. Windows ends a process once a close, logoff or shutdown
// handler returns: that handler waits until the service has stopped, and the main thread ends the
// process first with exit code 0.
//
// The service loop that takes the requests, while a StopRequests lives.
struct Taker {
  asio::io_context* io = nullptr;
  std::function<void()> stop;
  bool stopped = false;
};

std::mutex takerMutex;
std::condition_variable stoppedChanged;
Taker taker;

// Asks the running service to stop; with `wait`, returns once it has stopped (or after a few
// seconds, which is all Windows allows). False when no service runs.
bool requestStop(bool wait) {
  std::unique_lock lock(takerMutex);
  if (!taker.io) return false;
  asio::post(*taker.io, taker.stop);
  if (wait) stoppedChanged.wait_for(lock, std::chrono::seconds(4), [] { return taker.stopped; });
  return true;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  return requestStop(event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ? TRUE : FALSE;
}

// tovra.exe --headless as a Windows service (for example `sc create Tovra binPath=
// "C:\\...\\tovra.exe --headless" start=auto`): the service manager's stop and the system's
// shutdown are clean stops, and the service reports the exit code of the service loop.
namespace service {

std::function<int()> serve;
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
      requestStop(false);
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
  report(SERVICE_STOPPED, static_cast<DWORD>(serve()));
}

}  // namespace service
}  // namespace

struct StopRequests::Listener {
  Listener(asio::io_context& io, std::function<void()> stop) {
    std::lock_guard lock(takerMutex);
    taker.io = &io;
    taker.stop = std::move(stop);
    taker.stopped = false;
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
  }

  // The service has stopped: requests are no longer taken, and a waiting handler may return.
  ~Listener() {
    {
      std::lock_guard lock(takerMutex);
      taker.io = nullptr;
      taker.stop = nullptr;
      taker.stopped = true;
    }
    stoppedChanged.notify_all();
  }
};

StopRequests::StopRequests(asio::io_context& io, std::function<void()> stop)
    : listener_(std::make_unique<Listener>(io, std::move(stop))) {}

StopRequests::~StopRequests() = default;

bool runUnderServiceManager(std::function<int()> serve) {
  service::serve = std::move(serve);
  wchar_t name[] = L"";
  const SERVICE_TABLE_ENTRYW table[] = {{name, &service::serviceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) != 0;
}

}  // namespace tovra::app
