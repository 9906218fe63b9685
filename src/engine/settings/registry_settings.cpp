#ifdef _WIN32

#include "engine/settings/registry_settings.hpp"

#include "engine/settings/fill_environment.hpp"

namespace tovra::settings {

namespace {

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring expanded(const std::wstring& text) {
  const DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (size == 0) return text;
  std::wstring out(size, L'\0');
  ExpandEnvironmentStringsW(text.c_str(), out.data(), size);
  out.resize(size - 1);
  return out;
}

}  // namespace

std::vector<std::string> loadRegistrySettings(HKEY root, const std::wstring& subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  const std::string where = "the registry key " + utf8(subkey);

  std::vector<std::string> warnings;
  DWORD names = 0, longestName = 0, longestData = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &names, &longestName,
                   &longestData, nullptr, nullptr);
  for (DWORD index = 0; index < names; ++index) {
    std::wstring name(longestName + 1, L'\0');
    std::wstring data(longestData / sizeof(wchar_t) + 1, L'\0');
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    DWORD type = 0;
    if (RegEnumValueW(key, index, name.data(), &nameSize, nullptr, &type,
                      reinterpret_cast<BYTE*>(data.data()), &dataSize) != ERROR_SUCCESS)
      continue;
    name.resize(nameSize);
    if (name.empty()) continue;  // the key's default value names no setting
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || name.find(L'=') != std::wstring::npos) {
      warnings.push_back(where + ": the value " + utf8(name) +
                         " is not a string setting; it is skipped");
      continue;
    }
    // The stored string may or may not end in its terminator.
    data.resize(dataSize / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0')
      data.pop_back();
    fillEnvironment(utf8(name), utf8(type == REG_EXPAND_SZ ? expanded(data) : data));
  }
  RegCloseKey(key);
  return warnings;
}

}  // namespace tovra::settings

#endif
