#include "engine/net/call_queue.hpp"

#include <boost/system/system_error.hpp>
#include <list>

namespace tovra::net {

// A waiting call sleeps on a timer that never expires by itself: the turn it is handed, or a
// cancellation, wakes it.
struct Waiter {
  SteadyTimer timer;
  bool granted = false;
};

struct CallQueue::State {
  std::size_t runningBound = 1;
  std::size_t waitingBound = 0;
  std::size_t running = 0;
  std::list<Waiter*> line;

  // A turn ends: the first waiting call takes it over, else it is free.
  void release() {
    if (line.empty()) {
      --running;
      return;
    }
    Waiter* next = line.front();
    line.pop_front();
    next->granted = true;
    next->timer.cancel();
  }
};

CallQueue::CallQueue(std::size_t running, std::size_t waiting) : state_(std::make_shared<State>()) {
  state_->runningBound = running == 0 ? 1 : running;
  state_->waitingBound = waiting;
}

std::size_t CallQueue::runningBound() const {
  return state_->runningBound;
}
std::size_t CallQueue::waitingBound() const {
  return state_->waitingBound;
}
std::size_t CallQueue::runningNow() const {
  return state_->running;
}
std::size_t CallQueue::waitingNow() const {
  return state_->line.size();
}

CallQueue::Turn::Turn(std::shared_ptr<State> state) : state_(std::move(state)) {}
CallQueue::Turn::Turn(Turn&& other) noexcept : state_(std::move(other.state_)) {}
CallQueue::Turn::~Turn() {
  if (state_) state_->release();
}

asio::awaitable<std::optional<CallQueue::Turn>> CallQueue::enter() {
  auto state = state_;
  if (state->running < state->runningBound && state->line.empty()) {
    ++state->running;
    co_return Turn(state);
  }
  if (state->line.size() >= state->waitingBound) co_return std::nullopt;

  Waiter waiter{SteadyTimer(co_await asio::this_coro::executor, SteadyTimer::time_point::max())};
  const auto place = state->line.insert(state->line.end(), &waiter);
  // Leaves the line when the wait ends any other way than with a turn (a cancellation, or the
  // coroutine destroyed while it waits), and hands on a turn that was granted but never taken.
  struct Leave {
    State& state;
    Waiter& waiter;
    std::list<Waiter*>::iterator place;
    bool taken = false;
    ~Leave() {
      if (!waiter.granted)
        state.line.erase(place);
      else if (!taken)
        state.release();
    }
  } leave{*state, waiter, place};

  auto [ec] = co_await waiter.timer.async_wait();
  if (!waiter.granted)
    throw boost::system::system_error(ec ? ec : asio::error::operation_aborted,
                                      "waiting for a turn");
  leave.taken = true;
  co_return Turn(state);
}

}  // namespace tovra::net
