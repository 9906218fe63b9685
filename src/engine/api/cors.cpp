#include "engine/api/cors.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "engine/codec/ascii_case.hpp"

namespace tovra::api {
namespace {

using http::Constant;

constexpr std::array<std::pair<Constant, Constant>, 3> kCorsHeaders{{
    {Constant("Access-Control-Allow-Origin"), Constant("*")},
    {Constant("Access-Control-Allow-Methods"), Constant("GET, POST, OPTIONS")},
    {Constant("Access-Control-Allow-Headers"),
     Constant("Origin, Content-Type, x-api-key, Authorization")},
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
          preflight.headers.set(Constant("Access-Control-Allow-Private-Network"), Constant("true"));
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
