// Deployment settings of key verification, read from the environment.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tovra::keys {

struct AccountSettings {
  // TOVRA_APP_KEY: "base64:" and the Base64 of the account server's 32-byte application key.
  std::string appKey;
  // TOVRA_ACCOUNT_HOST: host name of the account server, optionally with ":port".
  std::string accountHost;
  // TOVRA_ACCOUNT_CA_FILE: PEM file of extra trust anchors for the account server; optional.
  std::string caFile;
  // TOVRA_ACCOUNT_CALLS: account server calls that may run at once.
  std::size_t concurrentCalls = 64;
  // TOVRA_ACCOUNT_QUEUE: key checks that may wait for one of those calls; a check beyond them is
  // refused at once.
  std::size_t waitingChecks = 1024;

  // The settings from the environment. A bound that is not a whole number from 1 up is reported
  // as a "WARNING - " line on standard error, and its default is kept.
  static AccountSettings fromEnvironment();

  // Names of the required variables that are unset or empty.
  std::vector<std::string> missing() const;
};

// Writes one warning line on standard error per missing setting. Names only, never values.
void warnAboutMissing(const AccountSettings& settings);

}  // namespace tovra::keys
