// A bound on calls that run at once, with a bounded line of calls waiting for their turn.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "engine/asio.hpp"

namespace tovra::net {

// At most `running` calls hold a turn at one time; up to `waiting` more wait for theirs, in the
// order they came. Used on the service loop only: it takes no lock.
class CallQueue {
  struct State;

 public:
  CallQueue(std::size_t running, std::size_t waiting);

  // The calls that may run at once, and the calls that may wait beyond them.
  std::size_t runningBound() const;
  std::size_t waitingBound() const;
  // The calls that hold a turn, and those waiting for one, now.
  std::size_t runningNow() const;
  std::size_t waitingNow() const;

  // One call's turn; ending it (destroying the object) hands it to the first call waiting.
  class Turn {
   public:
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&&) = delete;
    ~Turn();

   private:
    friend class CallQueue;
    explicit Turn(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
  };

  // A turn at once when one is free and nobody waits; otherwise waits in line for one. Nothing
  // when the line is full: the caller refuses the call without waiting. A wait that is cancelled
  // leaves the line and throws boost::system::system_error.
  asio::awaitable<std::optional<Turn>> enter();

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tovra::net
