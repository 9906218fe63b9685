#ifdef _WIN32

#include "desktop/service_install_windows.hpp"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace tovra::desktop {

namespace {

using Handle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, decltype(&CloseServiceHandle)>;

Handle held(SC_HANDLE handle) {
  return Handle(handle, &CloseServiceHandle);
}

std::wstring currentExecutable() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

int fail(const char* what, DWORD code = GetLastError()) {
  char* text = nullptr;
  FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = text ? text : "error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  std::fprintf(stderr, "tovra: %s: %s\n", what, message.c_str());
  if (code == ERROR_ACCESS_DENIED)
    std::fputs("tovra: run it from a command prompt opened as administrator\n", stderr);
  return 1;
}

int install(SC_HANDLE manager) {
  const std::wstring command = serviceCommand(currentExecutable());
  Handle service =
      held(CreateServiceW(manager, kServiceName, L"Tovra print agent", SERVICE_ALL_ACCESS,
                          SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                          command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service) {
    if (GetLastError() == ERROR_SERVICE_EXISTS) {
      std::puts(
          "The Tovra service is installed already (tovra.exe --service uninstall removes it)");
      return 0;
    }
    return fail("cannot install the Tovra service");
  }
  wchar_t text[] =
      L"Lets web applications print on this computer's printers (settings: "
      L"HKLM\\Software\\Tovra)";
  SERVICE_DESCRIPTIONW description{text};
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
  std::puts(
      "The Tovra service is installed and starts with Windows (sc start Tovra starts it now); "
      "its settings are read from HKLM\\Software\\Tovra");
  return 0;
}

int uninstall(SC_HANDLE manager) {
  Handle service =
      held(OpenServiceW(manager, kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) {
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) {
      std::puts("The Tovra service is not installed");
      return 0;
    }
    return fail("cannot open the Tovra service");
  }
  // Stop it first, so that its port is free when this returns; it stops within seconds.
  SERVICE_STATUS status{};
  if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    for (int i = 0; i < 100 && status.dwCurrentState != SERVICE_STOPPED; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!QueryServiceStatus(service.get(), &status)) break;
    }
  }
  if (!DeleteService(service.get())) return fail("cannot remove the Tovra service");
  std::puts("The Tovra service is removed");
  return 0;
}

}  // namespace

std::wstring serviceCommand(const std::filesystem::path& executable) {
  return L"\"" + executable.wstring() + L"\" --headless";
}

int runServiceCommand(bool installing) {
  Handle manager = held(OpenSCManagerW(
      nullptr, nullptr, SC_MANAGER_CONNECT | (installing ? SC_MANAGER_CREATE_SERVICE : 0)));
  if (!manager) return fail("cannot reach the service manager");
  return installing ? install(manager.get()) : uninstall(manager.get());
}

}  // namespace tovra::desktop

#endif
