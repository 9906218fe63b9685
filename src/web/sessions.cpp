/*
 * issueLoginToken stores a digest with its expiry, openSession trades it for a session digest, and
 * isSession looks that up. Nothing here removes a session digest, and nothing locks, so calls must
 * not overlap across threads.
 */
#include "web/sessions.hpp"

#include <openssl/evp.h>

#include <stdexcept>

#include "web/console_file.hpp"

namespace tovra::web {

Sessions::Sessions(Now now) : now_(std::move(now)) {}

Sessions::Digest Sessions::digestOf(std::string_view token) {
  Digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(token.data(), token.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size())
    throw std::runtime_error("SHA-256 is not available");
  return digest;
}

std::string Sessions::issueLoginToken() {
  dropExpired();
  auto token = randomSecret();
  loginTokens_.emplace(digestOf(token), now_() + kLoginLifetime);
  return token;
}

std::optional<std::string> Sessions::openSession(std::string_view loginToken) {
  // Run before the lookup, so a token that is found is also unexpired.
  dropExpired();
  const auto found = loginTokens_.find(digestOf(loginToken));
  if (found == loginTokens_.end()) return std::nullopt;
  // Spent before the session is made, so a second exchange finds nothing.
  loginTokens_.erase(found);
  auto session = randomSecret();
  sessions_.insert(digestOf(session));
  return session;
}

bool Sessions::isSession(std::string_view token) const {
  return sessions_.contains(digestOf(token));
}

void Sessions::dropExpired() {
  const auto now = now_();
  // The end is exclusive: a token issued at 100 s is gone at 160 s.
  std::erase_if(loginTokens_, [&](const auto& entry) { return entry.second <= now; });
}

}  // namespace tovra::web
