// `tovra.exe --service install|uninstall`: registers the headless print service with the Windows
// service manager (automatic start, its settings from HKLM\Software\Tovra), or removes it.
#pragma once
#ifdef _WIN32

#include <filesystem>
#include <string>

namespace tovra::desktop {

inline constexpr const wchar_t* kServiceName = L"Tovra";

// The command line the service manager starts: `"<executable>" --headless`.
std::wstring serviceCommand(const std::filesystem::path& executable);

// Installs (or uninstalls, stopping it first) the service; says what was done on standard output,
// a failure on standard error, and returns the exit status.
int runServiceCommand(bool install);

}  // namespace tovra::desktop

#endif
