// The API key gate of the request chain: only a request whose "x-api-key" the account server
// confirms reaches the inner handler.
#pragma once

#include "engine/http/handler.hpp"
#include "engine/keys/server_service.hpp"

namespace tovra::api {

// The gate. A request without "x-api-key" is answered 401 "Missing API Key" at once; any other
// key is validated by `keys` (at most one account server call per request, nothing cached), the
// console line "api key status true|false" is written, and a refused key is answered 401 "Invalid
// Tovra API Key or Token". A key that `keys` could not even line up for checking (too many checks
// at once) is answered 503 with the error envelope, without a console line. The request body is
// never read here.
http::Middleware authMiddleware(const keys::ServerService& keys = keys::serverService());

}  // namespace tovra::api
