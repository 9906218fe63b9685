#ifdef _WIN32

#include "desktop/owner_only_windows.hpp"

#include <windows.h>
// windows.h first
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <system_error>
#include <vector>

namespace tovra::desktop {

namespace {

std::filesystem::filesystem_error failure(const char* what, const std::filesystem::path& file,
                                          DWORD code = GetLastError()) {
  return {what, file, std::error_code(static_cast<int>(code), std::system_category())};
}

}  // namespace

std::wstring currentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::wstring text;
  if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      text = sid;
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

std::wstring ownerOnlyAccessList() {
  return L"D:P(A;;FA;;;" + currentUserSid() + L")";
}

bool createOwnerOnlyFile(const std::filesystem::path& file, std::string_view text) {
  if (currentUserSid().empty()) throw failure("cannot tell the current user", file);
  const std::wstring sddl = ownerOnlyAccessList();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    throw failure("cannot make an access list", file);
  std::unique_ptr<void, decltype(&LocalFree)> held(descriptor, &LocalFree);

  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE | WRITE_DAC, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS) return false;
    throw failure("cannot create", file, code);
  }
  // The list is set once more on the open file: Wine, for one, creates files without the list
  // they were created with, and the file must not hold settings before it is the user's alone.
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  if (const DWORD code = SetSecurityInfo(
          handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
          nullptr, nullptr, dacl, nullptr);
      code != ERROR_SUCCESS) {
    CloseHandle(handle);
    DeleteFileW(file.c_str());
    throw failure("cannot make it readable only by its owner", file, code);
  }
  DWORD written = 0;
  const BOOL wrote =
      WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  const DWORD code = GetLastError();
  CloseHandle(handle);
  if (!wrote || written != text.size()) {
    DeleteFileW(file.c_str());
    throw failure("cannot write", file, code);
  }
  return true;
}

}  // namespace tovra::desktop

#endif
