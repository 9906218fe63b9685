// A TCP relay in front of the CUPS scheduler that holds answers back: the very first answer it
// relays, and every answer to Create-Job. The scheduler makes the job at once, but its caller
// learns of it late. For tests of what the printing host does when its callers stop waiting. It
// runs on its own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/asio.hpp"

namespace tovra::testing {

class SlowScheduler {
 public:
  // Relays to the scheduler libcups chooses (its socket, or host and port), on 127.0.0.1 and a
  // free port. The first answer reaches the client `firstAnswerDelay` after the scheduler sent
  // it, an answer to Create-Job `createJobDelay` after; requests and every other answer pass at
  // once, so how many requests come before Create-Job (which depends on the user's lpoptions,
  // for one) does not change when it is sent.
  SlowScheduler(std::chrono::milliseconds firstAnswerDelay,
                std::chrono::milliseconds createJobDelay);
  ~SlowScheduler();
  SlowScheduler(const SlowScheduler&) = delete;
  SlowScheduler& operator=(const SlowScheduler&) = delete;

  // "127.0.0.1:<port>": the server to give the host (or cupsSetServer).
  std::string server() const;

  // Connections relayed so far.
  int connections() const { return connections_; }

  // Closes every client connection, as a scheduler that restarts does; returns once they are
  // closed.
  void dropConnections();

 private:
  asio::io_context io_;
  TcpAcceptor acceptor_;
  std::chrono::milliseconds firstDelay_;
  std::chrono::milliseconds createJobDelay_;
  std::shared_ptr<bool> firstAnswerSeen_ = std::make_shared<bool>(false);
  std::atomic<int> connections_ = 0;
  // The client side of each connection; touched only on the relay's thread.
  std::vector<std::weak_ptr<AwaitAsTuple::as_default_on_t<asio::generic::stream_protocol::socket>>>
      clients_;
  std::thread thread_;

  asio::awaitable<void> accept();
};

}  // namespace tovra::testing
