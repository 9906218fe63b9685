// The web console runs on the service loop, while the app state it shows lives on the thread of
// the view that owns it: the Qt console's GUI thread beside a window, else the service loop
// itself. Every reading and every operation of the state is therefore made on that thread, and
// only its result (plain values) comes back to the console's coroutine.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/asio.hpp"
#include "engine/operator/service_loop.hpp"

namespace tovra::web {

// Runs `call` on the state's thread; `call` hands its result, once, to the completion it gets
// (there, at once or when an operation it started has ended). Resumes with that result on this
// coroutine's executor. A wait cut short by the connection's end throws operation_aborted.
template <class T>
asio::awaitable<T> atState(operator_::ServiceLoop& loop,
                           std::function<void(std::function<void(T)>)> call) {
  struct Pending {
    explicit Pending(asio::any_io_executor executor)
        : arrived(std::move(executor), SteadyTimer::time_point::max()) {}
    SteadyTimer arrived;
    std::optional<T> result;
  };
  const auto executor = co_await asio::this_coro::executor;
  auto pending = std::make_shared<Pending>(executor);
  // The state's thread holds the wait weakly: its timer is only ever touched (and destroyed) here.
  loop.toStateThread([call = std::move(call), weak = std::weak_ptr<Pending>(pending), executor] {
    call([weak, executor](T result) {
      asio::post(executor, [weak, result = std::move(result)]() mutable {
        if (const auto pending = weak.lock()) {
          pending->result = std::move(result);
          pending->arrived.cancel();
        }
      });
    });
  });
  while (!pending->result) {
    co_await pending->arrived.async_wait();
    if (pending->result) break;
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none)
      throw boost::system::system_error(asio::error::operation_aborted);
  }
  co_return std::move(*pending->result);
}

// A reading (or an operation that answers at once) of the state, made on its thread.
template <class Read>
asio::awaitable<std::invoke_result_t<Read&>> readState(operator_::ServiceLoop& loop, Read read) {
  using T = std::invoke_result_t<Read&>;
  return atState<T>(
      loop, [read = std::move(read)](std::function<void(T)> done) mutable { done(read()); });
}

}  // namespace tovra::web
