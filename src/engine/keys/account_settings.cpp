/*
 * Turns environment variables into the key verification settings and warns about required ones
 * left empty. An unset variable and an empty one both become an empty string, which is how
 * missing() recognises a setting that was not given.
 */
#include "engine/keys/account_settings.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <limits>

#include "engine/log/console.hpp"
#include "engine/settings/whole_number.hpp"

namespace tovra::keys {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::size_t bound(const char* name, std::size_t fallback) {
  return static_cast<std::size_t>(settings::wholeNumberFromEnvironment(
      {.name = name, .fallback = fallback, .most = std::numeric_limits<std::size_t>::max()},
      fmt::format("WARNING - {} is not a whole number from 1 up: using {}.", name, fallback)));
}

}  // namespace

AccountSettings AccountSettings::fromEnvironment() {
  // The three strings are matched to the struct's members by position, so their order here must
  // follow the declaration order.
  AccountSettings settings{variable("TOVRA_APP_KEY"), variable("TOVRA_ACCOUNT_HOST"),
                           variable("TOVRA_ACCOUNT_CA_FILE")};
  // The member still holds its initialiser here, so the default passed as fallback is stated only
  // in the struct.
  settings.concurrentCalls = bound("TOVRA_ACCOUNT_CALLS", settings.concurrentCalls);
  settings.waitingChecks = bound("TOVRA_ACCOUNT_QUEUE", settings.waitingChecks);
  return settings;
}

std::vector<std::string> AccountSettings::missing() const {
  std::vector<std::string> names;
  // An empty caFile is not listed, since that setting is optional.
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
