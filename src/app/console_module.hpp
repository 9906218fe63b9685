// The operator console as a module of its own, loaded only when the console opens: a headless
// agent then never maps the toolkit's libraries, which would make up half of its memory.
#pragma once

namespace tovra::app {

// The name of the module's entry; its type is ConsoleEntry.
inline constexpr const char* kConsoleEntry = "tovra_console_main";

// Runs the operator console with the print service until its window closes; `screenshotDir` is
// null unless the console is to take pictures of its tabs and exit. Returns the exit status.
using ConsoleEntry = int (*)(int argc, char** argv, int port, const char* screenshotDir);

}  // namespace tovra::app
