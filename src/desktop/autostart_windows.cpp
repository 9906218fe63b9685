#ifdef _WIN32

#include <windows.h>

#include <cstdio>
#include <string>

#include "desktop/autostart.hpp"

namespace tovra::desktop {

namespace fs = std::filesystem;

namespace {

fs::path currentExecutable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size < path.size()) {
      path.resize(size);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string systemMessage(LSTATUS code) {
  char* text = nullptr;
  FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = text ? text : "error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

const std::string kRunKeyText = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace

std::wstring runCommand(const fs::path& executable) {
  // A path cannot hold a double quote on Windows, so quoting it whole is enough.
  return L"\"" + executable.wstring() + L"\" --background";
}

AutostartChange setAutostart(bool on) {
  const std::string what = on ? "on" : "off";
  LSTATUS status = ERROR_SUCCESS;
  if (on) {
    const std::wstring command = runCommand(currentExecutable());
    status = RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, REG_SZ, command.c_str(),
                             static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    if (status == ERROR_SUCCESS)
      return {true, "Start at login is on: the value Tovra of " + kRunKeyText};
  } else {
    status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue);
    if (status == ERROR_SUCCESS)
      return {true, "Start at login is off: removed the value Tovra of " + kRunKeyText};
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND)
      return {true, "Start at login is off (there was no value Tovra in " + kRunKeyText + ")"};
  }
  return {false, "tovra: cannot turn start at login " + what + ": " + systemMessage(status)};
}

bool autostartIsOn() {
  return RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_REG_SZ, nullptr, nullptr,
                      nullptr) == ERROR_SUCCESS;
}

int runAutostart(bool on) {
  const AutostartChange change = setAutostart(on);
  std::FILE* stream = change.done ? stdout : stderr;
  std::fputs((change.message + '\n').c_str(), stream);
  std::fflush(stream);
  return change.done ? 0 : 1;
}

}  // namespace tovra::desktop

#endif
