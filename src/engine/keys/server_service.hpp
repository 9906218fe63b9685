// API key verification: an API key is an encrypted payload of the account server's web framework
// holding a token; the token is decoded here and confirmed with the account server.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "engine/asio.hpp"
#include "engine/keys/account_settings.hpp"
#include "engine/net/account_client.hpp"
#include "engine/net/call_queue.hpp"
#include "engine/net/connectivity.hpp"

namespace tovra::keys {

// What a key check found.
enum class KeyCheck {
  confirmed,  // the account server answered 200 for the key's token
  refused,    // anything else: no token in the key, another answer, a failed call
  busy,       // every account server call and every waiting place was taken; nobody was asked
};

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

  // Confirmed when the account server answers 200 for the key's token. A key that holds no
  // token (it cannot be decoded, or its token is empty) is refused without asking the account
  // server, which refuses the empty token anyway. At most callBound() account server calls run
  // at once; checks beyond them wait in order for a turn, and a check that finds every waiting
  // place taken is busy at once. A failed call writes "Error " and its reason and is a refusal.
  // Never throws.
  asio::awaitable<KeyCheck> validateAPIKey(std::string apiKey) const;

  // The account server calls that may run at once (TOVRA_ACCOUNT_CALLS): also the number of
  // connections to the account server that can be in use together, and the most that are kept
  // open between calls.
  std::size_t callBound() const { return calls_->runningBound(); }
  // The calls running and the checks waiting, now.
  const net::CallQueue& calls() const { return *calls_; }

 private:
  std::string appKey_;
  net::AccountEndpoint endpoint_;
  // Shared by every check of this service; the queue is only ever used on the service loop.
  std::shared_ptr<net::CallQueue> calls_;
};

// The shared instance, made from the environment on first use (which also warns on standard error
// about missing settings).
const ServerService& serverService();

}  // namespace tovra::keys
