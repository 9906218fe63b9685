// Cross-origin access for browser clients.
#pragma once

#include "engine/http/handler.hpp"

namespace tovra::api {

// Answers an "OPTIONS" preflight itself; adds the CORS header set to every other answer.
http::Middleware corsMiddleware();

}  // namespace tovra::api
