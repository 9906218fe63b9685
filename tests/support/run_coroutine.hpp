// Runs one coroutine to completion and hands back its outcome (its value, or its exception
// rethrown), for tests of engine coroutines.
#pragma once

#include <boost/asio/use_future.hpp>

#include "engine/asio.hpp"

namespace tovra::testing {

// On a fresh io_context of its own.
template <class T>
T runCoroutine(asio::awaitable<T> coroutine) {
  asio::io_context io;
  auto result = asio::co_spawn(io, std::move(coroutine), asio::use_future);
  io.run();
  return result.get();
}

// The same on `io`, whose loop runs on another thread: waits until the coroutine has ended there.
template <class T>
T runOn(asio::io_context& io, asio::awaitable<T> coroutine) {
  return asio::co_spawn(io, std::move(coroutine), asio::use_future).get();
}

}  // namespace tovra::testing
