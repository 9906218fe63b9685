// Handlers answer requests; middleware wraps a handler into another one.
#pragma once

#include <functional>
#include <vector>

#include "engine/asio.hpp"
#include "engine/http/answer.hpp"
#include "engine/http/request.hpp"

namespace tovra::http {

using Handler = std::function<asio::awaitable<Answer>(Request&)>;
using Middleware = std::function<Handler(Handler)>;

// Wraps `inner` in `layers`, the first of them outermost.
Handler compose(const std::vector<Middleware>& layers, Handler inner);

}  // namespace tovra::http
