// Who may use the console: login tokens, asked for with the console's secret and good for one
// exchange within a minute, and the session tokens they are exchanged for, good while the console
// runs. Tokens are 256 random bits each.
//
// Only a SHA-256 of each token is kept, and a token is looked up by its hash: how long a lookup
// takes then depends on the hash, which says nothing of the tokens held, and no token can be read
// back from this object's memory.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tovra::web {

class Sessions {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kLoginLifetime{60};

  explicit Sessions(Now now = [] { return std::chrono::steady_clock::now(); });

  // A new login token, good for one exchange until kLoginLifetime has passed.
  std::string issueLoginToken();

  // Spends `loginToken` and answers a new session token; none when the token is unknown, spent
  // or expired.
  std::optional<std::string> openSession(std::string_view loginToken);

  bool isSession(std::string_view token) const;

 private:
  using Digest = std::array<unsigned char, 32>;
  static Digest digestOf(std::string_view token);

  void dropExpired();

  Now now_;
  std::map<Digest, std::chrono::steady_clock::time_point> loginTokens_;
  std::set<Digest> sessions_;
};

}  // namespace tovra::web
