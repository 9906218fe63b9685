// The bound on calls at once and the line of calls waiting beyond it.
#include "engine/net/call_queue.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tovra {
namespace {

using net::CallQueue;

// Calls that each hold their turn until the test ends it.
struct Calls {
  explicit Calls(CallQueue& queue) : queue(queue) {}

  // Starts call `id`; with `cancel`, the test can also cancel its wait.
  void start(int id, asio::cancellation_signal* cancel = nullptr) {
    holds.try_emplace(id, io, SteadyTimer::time_point::max());
    if (cancel)
      asio::co_spawn(io, call(id), asio::bind_cancellation_slot(cancel->slot(), asio::detached));
    else
      asio::co_spawn(io, call(id), asio::detached);
    run();
  }
  asio::awaitable<void> call(int id) {
    try {
      auto turn = co_await queue.enter();
      if (!turn) {
        busy.push_back(id);
        co_return;
      }
      running.push_back(id);
      co_await holds.at(id).async_wait();
    } catch (const boost::system::system_error&) {
      cancelled.push_back(id);
    }
  }
  void end(int id) {
    holds.at(id).cancel();
    run();
  }
  // Runs what is ready; the loop may have stopped for want of work before.
  void run() {
    io.restart();
    io.poll();
  }

  CallQueue& queue;
  asio::io_context io;
  std::map<int, SteadyTimer> holds;
  std::vector<int> running, busy, cancelled;
};

TEST(CallQueue, TurnsGoInArrivalOrderAndAFullLineIsRefusedAtOnce) {
  CallQueue queue(2, 2);
  Calls calls(queue);
  for (int id = 0; id < 5; ++id)
    calls.start(id);
  EXPECT_EQ(calls.running, (std::vector{0, 1}));
  EXPECT_EQ(calls.busy, std::vector{4});
  EXPECT_EQ(queue.runningNow(), 2u);
  EXPECT_EQ(queue.waitingNow(), 2u);

  // Each ended turn goes to the call that has waited longest.
  calls.end(1);
  EXPECT_EQ(calls.running, (std::vector{0, 1, 2}));
  calls.end(0);
  EXPECT_EQ(calls.running, (std::vector{0, 1, 2, 3}));
  EXPECT_EQ(queue.runningNow(), 2u);
  EXPECT_EQ(queue.waitingNow(), 0u);

  // A cancelled wait leaves the line: the next turn goes past it.
  asio::cancellation_signal cancel;
  calls.start(5, &cancel);
  calls.start(6);
  cancel.emit(asio::cancellation_type::terminal);
  calls.run();
  EXPECT_EQ(calls.cancelled, std::vector{5});
  EXPECT_EQ(queue.waitingNow(), 1u);
  calls.end(2);
  EXPECT_EQ(calls.running, (std::vector{0, 1, 2, 3, 6}));

  calls.end(3);
  calls.end(6);
  EXPECT_EQ(queue.runningNow(), 0u);
  EXPECT_EQ(queue.waitingNow(), 0u);
  // A free turn is taken at once again.
  calls.start(7);
  EXPECT_EQ(calls.running.back(), 7);
}

TEST(CallQueue, CallsDroppedWithTheirLoopGiveBackTurnsAndPlaces) {
  CallQueue queue(1, 3);
  {
    Calls calls(queue);
    for (int id = 0; id < 3; ++id)
      calls.start(id);
    EXPECT_EQ(queue.runningNow(), 1u);
    EXPECT_EQ(queue.waitingNow(), 2u);
  }
  EXPECT_EQ(queue.runningNow(), 0u);
  EXPECT_EQ(queue.waitingNow(), 0u);
}

}  // namespace
}  // namespace tovra
