// A Windows service's settings: string values of a registry key that only administrators can
// write (HKLM\Software\Tovra), named like the environment variables. A machine-wide settings file
// would not do: standard users may create folders under %ProgramData% before the installer does.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <vector>

namespace tovra::settings {

// The key the service's settings live under, below HKEY_LOCAL_MACHINE.
inline constexpr const wchar_t* kServiceSettingsKey = L"Software\\Tovra";

// Puts the string values (REG_SZ, and REG_EXPAND_SZ with its variables expanded) of `root`\`subkey`
// into the environment, leaving alone every name the environment already has. A missing key is
// not a problem; each returned text is a warning naming a value that cannot be used.
std::vector<std::string> loadRegistrySettings(HKEY root = HKEY_LOCAL_MACHINE,
                                              const std::wstring& subkey = kServiceSettingsKey);

}  // namespace tovra::settings

#endif
