#include "engine/api/auth_middleware.hpp"

#include <memory>

#include "engine/api/json_response.hpp"
#include "engine/log/console.hpp"

namespace tovra::api {
namespace {

http::Answer unauthorized(std::string_view message) {
  return jsonResponse({{"status", "unauthorized"}, {"message", message}}, 401);
}

// Every account server call is taken and so is every place to wait for one: the key was not
// checked, and the client may try again.
http::Answer busy() {
  return jsonResponse(
      {{"status", "error"}, {"message", "Too many API keys are being checked; try again shortly"}},
      503);
}

asio::awaitable<http::Answer> gate(std::shared_ptr<const http::Handler> inner,
                                   const keys::ServerService& keys, http::Request& request) {
  const std::string* key = request.header("x-api-key");
  if (!key) co_return unauthorized("Missing API Key");

  const auto check = co_await keys.validateAPIKey(*key);
  if (check == keys::KeyCheck::busy) co_return busy();
  const bool valid = check == keys::KeyCheck::confirmed;
  log::line(valid ? "api key status true" : "api key status false");
  if (!valid) co_return unauthorized("Invalid Tovra API Key or Token");
  co_return co_await (*inner)(request);
}

}  // namespace

http::Middleware authMiddleware(const keys::ServerService& keys) {
  return [&keys](http::Handler inner) -> http::Handler {
    auto shared = std::make_shared<const http::Handler>(std::move(inner));
    return [shared, &keys](http::Request& request) { return gate(shared, keys, request); };
  };
}

}  // namespace tovra::api
