// The system's browser, for the console's login URL.
#pragma once

#include <string>
#include <string_view>

namespace tovra::web {

// Opens `url` as an application window where the system has one, else in the default browser:
// on Windows Microsoft Edge's --app window, else the browser the URL's scheme is set to open;
// elsewhere xdg-open. A failure is told on standard error; false then.
bool openInBrowser(const std::string& url);

#ifdef _WIN32
// `argument` as one argument of a command line, as CommandLineToArgvW and the C runtime read it
// back: quoted when it is empty or holds a blank or a quote, backslashes doubled before a quote.
std::wstring commandLineArgument(std::wstring_view argument);
#endif

}  // namespace tovra::web
