#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "web/console_file.hpp"
#include "engine/windows_text.hpp"

namespace tovra::web {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const char* what,
                       DWORD error = GetLastError()) {
  throw std::runtime_error(std::string(what) + " " + path.string() + ": " + systemMessage(error));
}

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};

// The string form of the SID of the user this process runs as.
std::wstring currentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    throw std::runtime_error("cannot read the process's user: " + systemMessage(GetLastError()));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  const bool read = size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!read) throw std::runtime_error("cannot read the process's user: " + systemMessage(error));
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    throw std::runtime_error("cannot read the process's user: " + systemMessage(GetLastError()));
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

// Full control for the user alone: protected, so nothing is inherited from the folder above, and
// inherited by nothing.
class OwnerOnly {
 public:
  OwnerOnly() {
    const std::wstring sddl = L"D:P(A;;FA;;;" + currentUserSid() + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
      throw std::runtime_error("cannot build the access list: " + systemMessage(GetLastError()));
    descriptor_.reset(descriptor);
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = descriptor;
    attributes_.bInheritHandle = FALSE;
  }

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

  // The access list, set again on an open handle so that it is protected whatever the file
  // system made of the descriptor at creation.
  void apply(HANDLE handle, const std::filesystem::path& path) {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor_.get(), &present, &dacl, &defaulted) || !present)
      fail(path, "cannot protect");
    const DWORD error = SetSecurityInfo(
        handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
        nullptr, nullptr, dacl, nullptr);
    if (error != ERROR_SUCCESS) fail(path, "cannot protect", error);
  }

 private:
  std::unique_ptr<void, LocalFreer> descriptor_;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

std::optional<std::filesystem::path> consoleFilePath() {
  wchar_t* folder = nullptr;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder) != S_OK) {
    CoTaskMemFree(folder);
    return std::nullopt;
  }
  std::filesystem::path path(folder);
  CoTaskMemFree(folder);
  return path / "Tovra" / "console";
}

void writeConsoleFile(const std::filesystem::path& path, const ConsoleFile& file) {
  OwnerOnly ownerOnly;
  // Folders made here are the user's alone; an existing folder is left as it is.
  std::filesystem::path folder;
  for (const auto& part : path.parent_path()) {
    folder /= part;
    if (!folder.has_relative_path()) continue;
    if (CreateDirectoryW(folder.c_str(), ownerOnly.attributes())) continue;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      fail(folder, "cannot make", error);
  }

  // The text goes into a fresh owner-only file first and then takes the name, so that no one
  // ever reads a half-written file or one with wider rights.
  const std::filesystem::path temporary = path.wstring() + L".new";
  DeleteFileW(temporary.c_str());
  const HANDLE handle =
      CreateFileW(temporary.c_str(), GENERIC_WRITE | WRITE_DAC, 0, ownerOnly.attributes(),
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) fail(temporary, "cannot write");
  const std::string text = consoleFileText(file);
  DWORD written = 0;
  DWORD error = ERROR_SUCCESS;
  try {
    ownerOnly.apply(handle, temporary);
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
      error = GetLastError();
    else if (written != text.size())
      error = ERROR_WRITE_FAULT;
  } catch (...) {
    CloseHandle(handle);
    DeleteFileW(temporary.c_str());
    throw;
  }
  if (!CloseHandle(handle) && error == ERROR_SUCCESS) error = GetLastError();
  if (error != ERROR_SUCCESS) {
    DeleteFileW(temporary.c_str());
    fail(temporary, "cannot write", error);
  }
  if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = GetLastError();
    DeleteFileW(temporary.c_str());
    fail(path, "cannot write", error);
  }
}

}  // namespace tovra::web
