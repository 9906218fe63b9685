// Runs one coroutine to completion on a fresh io_context, for tests of engine coroutines.
#pragma once

#include <boost/asio/use_future.hpp>

#include "engine/asio.hpp"

namespace tovra::testing {

template <class T>
T runCoroutine(asio::awaitable<T> coroutine) {
  asio::io_context io;
  auto result = asio::co_spawn(io, std::move(coroutine), asio::use_future);
  io.run();
  return result.get();
}

}  // namespace tovra::testing
