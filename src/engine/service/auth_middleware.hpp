// The API key gate of the request chain.
#pragma once

#include "engine/http/handler.hpp"

namespace tovra::service {

// Until key verification is wired in, every request passes through unchanged.
http::Middleware authMiddleware();

}  // namespace tovra::service
