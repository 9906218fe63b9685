#include "engine/settings/fill_environment.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "engine/windows_text.hpp"
#endif

namespace tovra::settings {

#ifdef _WIN32

// The C runtime's wide environment, so that a value outside the ANSI code page arrives whole;
// the runtime keeps its narrow copy (getenv) in step. An empty value would remove the variable
// on Windows, which is what an unset one means already.
void fillEnvironment(const std::string& name, const std::string& value) {
  const std::wstring wideName = wide(name);
  if (_wgetenv(wideName.c_str()) || value.empty()) return;
  _wputenv_s(wideName.c_str(), wide(value).c_str());
}

#else

void fillEnvironment(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), /*overwrite=*/0);
}

#endif

}  // namespace tovra::settings
