// How the desktop mode opens the web console: one call behind a small interface, so that the
// icon does not care whether the console is opened in this process or by another.
#pragma once

#include <memory>

namespace tovra::desktop {

class ConsoleOpener {
 public:
  virtual ~ConsoleOpener() = default;
  // Opens the running agent's console in a browser window; returns at once.
  virtual void openConsole() = 0;
};

#ifdef _WIN32
// Runs this very executable with --open-console, without a console window of its own.
std::shared_ptr<ConsoleOpener> childProcessConsoleOpener();
#endif

}  // namespace tovra::desktop
