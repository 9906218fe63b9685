/*
 * Builds a middleware that returns the inner handler itself, adding no step.
 */
#include "engine/service/auth_middleware.hpp"

namespace tovra::service {

http::Middleware authMiddleware() {
  return [](http::Handler inner) { return inner; };
}

}  // namespace tovra::service
