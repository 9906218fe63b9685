// The outermost layer: one log line per answered request.
#pragma once

#include "engine/http/clock.hpp"
#include "engine/http/handler.hpp"

namespace tovra::http {

Middleware requestLogger(Clock clock = {});

}  // namespace tovra::http
