// The error envelope of the API's routes, {"status":"error","message":...}, and the handler
// wrapper that answers an endpoint's failure with it.
#pragma once

#include <string_view>
#include <utility>

#include "engine/asio.hpp"
#include "engine/http/answer.hpp"
#include "engine/http/handler.hpp"
#include "engine/http/request.hpp"

namespace tovra::api {

// {"status":"error","message":message} as a JSON answer with `status`.
http::Answer errorEnvelope(unsigned status, std::string_view message);

// Awaits an endpoint's answer. A failure of the endpoint is answered with the error envelope and
// its text, 500; an oversized body is the HTTP layer's to answer, and passes on.
asio::awaitable<http::Answer> failureAsEnvelope(asio::awaitable<http::Answer> answer);

// The handler of an endpoint whose failures are answered with the error envelope.
template <typename Endpoint>
http::Handler enveloped(Endpoint endpoint) {
  return [endpoint = std::move(endpoint)](http::Request& request) {
    return failureAsEnvelope(endpoint(request));
  };
}

}  // namespace tovra::api
