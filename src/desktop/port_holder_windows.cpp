#ifdef _WIN32

#include "desktop/port_holder_windows.hpp"

// winsock2.h before windows.h, which iphlpapi.h includes.
#include <winsock2.h>
// then
#include <iphlpapi.h>
#include <windows.h>

#include <filesystem>
#include <vector>

namespace tovra::desktop {

namespace {

std::optional<DWORD> listeningProcess(int port) {
  DWORD size = 0;
  std::vector<unsigned char> buffer;
  DWORD status = ERROR_INSUFFICIENT_BUFFER;
  for (int tries = 0; tries < 4 && status == ERROR_INSUFFICIENT_BUFFER; ++tries) {
    buffer.resize(size);
    status = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET,
                                 TCP_TABLE_OWNER_PID_LISTENER, 0);
  }
  if (status != NO_ERROR) return std::nullopt;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const auto& row = table->table[i];
    if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port && row.dwOwningPid != 0)
      return row.dwOwningPid;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> portHolder(int port) {
  const auto pid = listeningProcess(port);
  if (!pid) return std::nullopt;
  const std::string process = "process " + std::to_string(*pid);

  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid);
  if (!handle) return process;
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  const bool named = QueryFullProcessImageNameW(handle, 0, path.data(), &size) != 0;
  CloseHandle(handle);
  if (!named) return process;
  path.resize(size);

  const std::wstring file = std::filesystem::path(path).filename().wstring();
  if (_wcsicmp(file.c_str(), L"tovra.exe") == 0) {
    // Services run in session 0, users' programs never do.
    DWORD session = 1;
    if (ProcessIdToSessionId(*pid, &session) && session == 0) return "the Tovra service";
    return "another Tovra (" + process + ")";
  }
  return std::filesystem::path(file).string() + " (" + process + ")";
}

}  // namespace tovra::desktop

#endif
