// Settings kept outside the environment (the user's settings file, a Windows service's registry
// key) reach the engine through the environment, where every setting is read.
#pragma once

#include <string>

namespace tovra::settings {

// Sets the variable `name` to `value` (UTF-8) unless the environment has it already: the
// environment a user or a service manager set wins over any stored setting.
void fillEnvironment(const std::string& name, const std::string& value);

}  // namespace tovra::settings
