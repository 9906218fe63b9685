// setenv and unsetenv, which the engine's tests use to pin settings, on the Windows C runtime.
// Included ahead of every source of the Windows tests.
#pragma once

#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value);
}

// An empty value removes the variable from the environment on Windows.
inline int unsetenv(const char* name) {
  return _putenv_s(name, "");
}
