#ifdef _WIN32

#include <windows.h>

#include <string>

#include "desktop/console_opener.hpp"

namespace tovra::desktop {

namespace {

class ChildProcessOpener final : public ConsoleOpener {
 public:
  void openConsole() override {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    std::wstring command = L"\"" + path + L"\" --open-console";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                       nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
};

}  // namespace

std::shared_ptr<ConsoleOpener> childProcessConsoleOpener() {
  return std::make_shared<ChildProcessOpener>();
}

}  // namespace tovra::desktop

#endif
