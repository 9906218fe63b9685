// API key verification: an API key is an encrypted payload of the account server's web framework
// holding a token; the token is decoded here and confirmed with the account server.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "engine/asio.hpp"
#include "engine/keys/account_settings.hpp"
#include "engine/net/account_client.hpp"
#include "engine/net/connectivity.hpp"

namespace tovra::keys {

class ServerService {
 public:
  // Holds the deployment settings and the account server's trust configuration; nothing about
  // keys, tokens or answers is kept between calls.
  explicit ServerService(AccountSettings settings,
                         net::connectivity::Query connectivity = net::connectivity::systemQuery(),
                         std::chrono::milliseconds deadline = std::chrono::seconds(15));

  // The token held in `apiKey`, or the empty text when the key cannot be decoded; a failure also
  // writes the console line "Decryption failed: " and its reason. Never throws.
  std::string decryptLaravelToken(std::string_view apiKey) const;

  // True when the account server answers 200 for the key's token. A failed call writes "Error "
  // and its reason and yields false. Never throws.
  asio::awaitable<bool> validateAPIKey(std::string apiKey) const;

 private:
  std::string appKey_;
  net::AccountEndpoint endpoint_;
};

// The shared instance, made from the environment on first use (which also warns on standard error
// about missing settings).
const ServerService& serverService();

}  // namespace tovra::keys
