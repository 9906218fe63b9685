#include "engine/api/cors.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "engine/codec/ascii_case.hpp"

namespace tovra::api {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kCorsHeaders{{
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
    {"Access-Control-Allow-Headers", "Origin, Content-Type, x-api-key, Authorization"},
}};

void addCorsHeaders(http::Answer& answer) {
  for (const auto& [name, value] : kCorsHeaders)
    answer.headers.set(name, value);
}

}  // namespace

http::Middleware corsMiddleware() {
  return [](http::Handler inner) -> http::Handler {
    return [inner = std::move(inner)](http::Request& request) -> asio::awaitable<http::Answer> {
      if (request.method() == "OPTIONS") {
        http::Answer preflight = http::Answer::text(200, "");
        addCorsHeaders(preflight);
        // Browsers that still send the private-network preflight need its grant to reach a
        // service on this machine from a public page.
        if (const auto* privateNetwork = request.header("Access-Control-Request-Private-Network");
            privateNetwork && ascii::iequals(*privateNetwork, "true")) {
          preflight.headers.set("Access-Control-Allow-Private-Network", "true");
        }
        co_return preflight;
      }
      http::Answer answer = co_await inner(request);
      addCorsHeaders(answer);
      co_return answer;
    };
  };
}

}  // namespace tovra::api
