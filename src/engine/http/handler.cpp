/*
 * Wraps from the last layer to the first, so {A, B} yields A(B(inner)).
 */
#include "engine/http/handler.hpp"

namespace tovra::http {

Handler compose(const std::vector<Middleware>& layers, Handler inner) {
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
    inner = (*layer)(std::move(inner));
  return inner;
}

}  // namespace tovra::http
