// A TCP relay in front of the CUPS scheduler that holds every answer back for a while: a slow
// scheduler, for tests of what the printing host does when its callers stop waiting. It runs
// on its own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/asio.hpp"

namespace tovra::testing {

class SlowScheduler {
 public:
  // Relays to the scheduler libcups chooses (its socket, or host and port), on 127.0.0.1 and a
  // free port. Every piece of an answer reaches the client `answerDelay` after the scheduler
  // sent it; requests pass at once.
  explicit SlowScheduler(std::chrono::milliseconds answerDelay);
  ~SlowScheduler();
  SlowScheduler(const SlowScheduler&) = delete;
  SlowScheduler& operator=(const SlowScheduler&) = delete;

  // "127.0.0.1:<port>": the server to give the host (or cupsSetServer).
  std::string server() const;

  // Connections relayed so far.
  int connections() const { return connections_; }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::chrono::milliseconds delay_;
  std::atomic<int> connections_ = 0;
  std::thread thread_;

  asio::awaitable<void> accept();
};

}  // namespace tovra::testing
