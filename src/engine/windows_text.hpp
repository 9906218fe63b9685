// UTF-8 and UTF-16 text, and the system's error messages, for the Windows build's calls into the
// system: printer and file names, registry values, tooltips.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <string_view>

namespace tovra {

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's text for an error code (FormatMessageW), without the line break and full stop at
// its end; "Windows error N" when it has none.
std::string systemMessage(DWORD error);

}  // namespace tovra

#endif
