/*
 * Wraps handlers so that a refused request is answered here, as JSON with a message, and the inner
 * handler never runs. consoleGuard checks the host, then the origin, and puts the page headers on
 * refusals and inner answers alike. requireSession checks only the session token.
 */
#include "web/console_guard.hpp"

#include <string>

#include "engine/api/json_response.hpp"
#include "engine/codec/ascii_case.hpp"

namespace tovra::web {
namespace {

http::Answer refusal(unsigned status, const char* message) {
  return api::jsonResponse({{"message", message}}, status);
}

// The colon is part of the suffix, so for port 8080 "localhost:8080" passes while "localhost" and
// "localhost:18080" do not. Only the name localhost is compared without regard to case.
bool isOwnHost(const std::string& host, unsigned short port) {
  // Appended, not joined: mingw's GCC 12 reads the join as overlapping copies.
  std::string suffix = ":";
  suffix += std::to_string(port);
  if (!host.ends_with(suffix)) return false;
  const std::string_view name = std::string_view(host).substr(0, host.size() - suffix.size());
  return name == "127.0.0.1" || name == "[::1]" || ascii::iequals(name, "localhost");
}

void addPageHeaders(http::Answer& answer) {
  answer.headers.set(http::Constant("Cache-Control"), http::Constant("no-store"));
  answer.headers.set(http::Constant("X-Content-Type-Options"), http::Constant("nosniff"));
  answer.headers.set(http::Constant("X-Frame-Options"), http::Constant("DENY"));
  answer.headers.set(http::Constant("Referrer-Policy"), http::Constant("no-referrer"));
}

}  // namespace

// `port` is called for each request, so the guard can be built before the port is known.
http::Middleware consoleGuard(std::function<unsigned short()> port) {
  return [port = std::move(port)](http::Handler inner) -> http::Handler {
    return
        [port, inner = std::move(inner)](http::Request& request) -> asio::awaitable<http::Answer> {
          const std::string* host = request.header("host");
          http::Answer answer;
          // This branch also catches a missing Host, which the origin check below relies on when
          // it dereferences `host`.
          if (!host || !isOwnHost(*host, port())) {
            answer = refusal(421, "This is the operator console of another host name");
          } else if (const std::string* origin = request.header("origin");
                     request.method() != "GET" && request.method() != "HEAD" &&
                     (!origin || *origin != "http://" + *host)) {
            answer = refusal(403, "Calls that change something must come from the console's page");
          } else {
            answer = co_await inner(request);
          }
          addPageHeaders(answer);
          co_return answer;
        };
  };
}

http::Handler requireSession(std::function<bool(std::string_view)> isSession, http::Handler inner) {
  return [isSession = std::move(isSession),
          inner = std::move(inner)](http::Request& request) -> asio::awaitable<http::Answer> {
    const std::string* token = request.header("x-tovra-console");
    // A missing header is refused without asking isSession.
    if (!token || !isSession(*token)) co_return refusal(401, "No console session");
    co_return co_await inner(request);
  };
}

}  // namespace tovra::web
