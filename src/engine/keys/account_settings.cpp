#include "engine/keys/account_settings.hpp"

#include <cstdlib>

#include "engine/log/console.hpp"

namespace tovra::keys {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

AccountSettings AccountSettings::fromEnvironment() {
  return {variable("TOVRA_APP_KEY"), variable("TOVRA_ACCOUNT_HOST"),
          variable("TOVRA_ACCOUNT_CA_FILE")};
}

std::vector<std::string> AccountSettings::missing() const {
  std::vector<std::string> names;
  if (appKey.empty()) names.emplace_back("TOVRA_APP_KEY");
  if (accountHost.empty()) names.emplace_back("TOVRA_ACCOUNT_HOST");
  return names;
}

void warnAboutMissing(const AccountSettings& settings) {
  for (const auto& name : settings.missing())
    log::errorLine("WARNING - " + name +
                   " is not set: API keys cannot be verified and every request needing one "
                   "is refused with 401.");
}

}  // namespace tovra::keys
