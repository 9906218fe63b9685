#include "hosts/common/host_calls.hpp"

#include <exception>
#include <optional>
#include <variant>

namespace tovra::hosts {
namespace {

using printing::ChannelValue;

// One call in flight: the caller waits on the timer, which the answer cancels. Touched only on
// the caller's executor.
struct PendingCall {
  explicit PendingCall(asio::any_io_executor executor) : timer(std::move(executor)) {}
  SteadyTimer timer;
  std::optional<std::variant<ChannelValue, std::exception_ptr>> outcome;
};

}  // namespace

asio::awaitable<ChannelValue> callOnHostThread(asio::thread_pool& pool,
                                               std::shared_ptr<HostTask> task, HostWork work) {
  auto executor = co_await asio::this_coro::executor;
  auto call = std::make_shared<PendingCall>(executor);
  call->timer.expires_at(task->deadline());

  // The worker keeps the caller's executor busy until its answer is delivered, so that the
  // loop the answer goes to is still there even when the caller stopped waiting.
  auto answerTo = asio::prefer(executor, asio::execution::outstanding_work.tracked);
  asio::post(pool, [work = std::move(work), task, call, answerTo]() mutable {
    std::optional<std::variant<ChannelValue, std::exception_ptr>> outcome;
    if (auto args = task->start()) {
      try {
        auto value = work(std::move(*args), *task);
        if (!task->finish()) throw task->timeoutError();
        outcome = std::move(value);
      } catch (...) {
        outcome = std::current_exception();
      }
    }
    // The call state (and its timer) belongs to the caller's loop: hand over this thread's
    // reference so that it is never released here, after that loop may have ended. A task
    // whose caller had gone sends no answer.
    asio::post(answerTo, [call = std::move(call), outcome = std::move(outcome)]() mutable {
      if (!outcome) return;
      call->outcome = std::move(outcome);
      call->timer.cancel();
    });
  });

  for (;;) {
    auto [ec] = co_await call->timer.async_wait();
    if (call->outcome) break;
    // The caller was cancelled, or the system kept us waiting: the task is dropped or undone and
    // a late answer is ignored.
    if (ec == asio::error::operation_aborted) {
      task->abandon();
      throw boost::system::system_error(ec);
    }
    if (task->abandon()) throw task->timeoutError();
    // The thread committed its answer just as the deadline passed; it is on its way.
    call->timer.expires_at(SteadyTimer::time_point::max());
  }
  if (auto* failure = std::get_if<std::exception_ptr>(&*call->outcome)) {
    std::rethrow_exception(*failure);
  }
  co_return std::move(std::get<ChannelValue>(*call->outcome));
}

}  // namespace tovra::hosts
