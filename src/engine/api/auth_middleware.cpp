#include "engine/api/auth_middleware.hpp"

#include <memory>

#include "engine/api/json_response.hpp"
#include "engine/log/console.hpp"

namespace tovra::api {
namespace {

http::Answer unauthorized(std::string_view message) {
  return jsonResponse({{"status", "unauthorized"}, {"message", message}}, 401);
}

asio::awaitable<http::Answer> gate(std::shared_ptr<const http::Handler> inner,
                                   const keys::ServerService& keys, http::Request& request) {
  const std::string* key = request.header("x-api-key");
  if (!key) co_return unauthorized("Missing API Key");

  const bool valid = co_await keys.validateAPIKey(*key);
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
