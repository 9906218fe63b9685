#include "web/sessions.hpp"

#include "web/console_file.hpp"

namespace tovra::web {

Sessions::Sessions(Now now) : now_(std::move(now)) {}

std::string Sessions::issueLoginToken() {
  dropExpired();
  auto token = randomSecret();
  loginTokens_.emplace(token, now_() + kLoginLifetime);
  return token;
}

std::optional<std::string> Sessions::openSession(std::string_view loginToken) {
  dropExpired();
  const auto found = loginTokens_.find(loginToken);
  if (found == loginTokens_.end()) return std::nullopt;
  loginTokens_.erase(found);
  auto session = randomSecret();
  sessions_.insert(session);
  return session;
}

bool Sessions::isSession(std::string_view token) const {
  return sessions_.contains(token);
}

void Sessions::dropExpired() {
  const auto now = now_();
  std::erase_if(loginTokens_, [&](const auto& entry) { return entry.second <= now; });
}

}  // namespace tovra::web
