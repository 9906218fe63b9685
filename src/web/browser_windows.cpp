#include <windows.h>
// After windows.h:
#include <objbase.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <optional>

#include "engine/log/console.hpp"
#include "web/browser.hpp"
#include "engine/windows_text.hpp"

namespace tovra::web {
namespace {

bool isFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The path the App Paths key gives msedge.exe, in the registry's own view and in the 32-bit one
// (Edge's installer is a 32-bit program).
std::optional<std::wstring> registeredEdge() {
  const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
  for (const DWORD view : {DWORD{0}, DWORD{RRF_SUBKEY_WOW6432KEY}}) {
    DWORD size = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, nullptr, RRF_RT_REG_SZ | view, nullptr, nullptr,
                     &size) != ERROR_SUCCESS ||
        size < sizeof(wchar_t))
      continue;
    std::wstring path(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, nullptr, RRF_RT_REG_SZ | view, nullptr, path.data(),
                     &size) != ERROR_SUCCESS)
      continue;
    path.resize(wcsnlen(path.c_str(), path.size()));
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
      path = path.substr(1, path.size() - 2);
    if (isFile(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::wstring> edgePath() {
  if (auto path = registeredEdge()) return path;
  if (const wchar_t* programs = _wgetenv(L"ProgramFiles(x86)"); programs && *programs) {
    const auto path =
        std::filesystem::path(programs) / L"Microsoft" / L"Edge" / L"Application" / L"msedge.exe";
    if (isFile(path.wstring())) return path.wstring();
  }
  return std::nullopt;
}

// Edge's window of the page alone, without tabs or address bar. Edge is left running.
bool openInEdge(const std::wstring& edge, const std::string& url) {
  std::wstring commandLine =
      commandLineArgument(edge) + L" " + commandLineArgument(L"--app=" + wide(url));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(edge.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    log::errorLine("tovra: cannot start Microsoft Edge (" + systemMessage(GetLastError()) + ")");
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool openInDefaultBrowser(const std::string& url) {
  // The shell may hand the URL to a COM server.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (SUCCEEDED(com)) CoUninitialize();
  if (result <= 32) {
    log::errorLine("tovra: the default browser could not open the console (" +
                   systemMessage(static_cast<DWORD>(result)) + ")");
    return false;
  }
  return true;
}

}  // namespace

std::wstring commandLineArgument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == argument.npos)
    return std::wstring(argument);
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes escape only before a quote: there they are doubled, and the quote gets one of
    // its own.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote is one, too.
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

bool openInBrowser(const std::string& url) {
  if (const auto edge = edgePath(); edge && openInEdge(*edge, url)) return true;
  return openInDefaultBrowser(url);
}

}  // namespace tovra::web
