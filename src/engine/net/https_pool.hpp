// Kept-alive HTTPS connections: a connection whose exchange ended cleanly, with an answer whose
// framing allows another request, waits here for the next call to the same server, which then
// costs neither a TCP connection nor a TLS handshake. Only the transport is shared: nothing of a
// request or an answer stays with a connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/asio.hpp"
#include "engine/net/https_client.hpp"

namespace tovra::net::https {

// Idle connections per server: its host, its port and the server name sent (which follows the
// host). The callers of one pool share one TLS context, so a connection is only ever handed to a
// caller that trusts what it was checked against.
//
// The connections belong to the io_context they were made on and are kept with it: they are
// closed when it is destroyed, and a pool used on several io_contexts keeps each one's apart.
// At most `bound` connections per server wait idle; the caller bounds those in use (the account
// client's turns). A connection idle for longer than `idleTimeout`, or that the server has closed
// or written to meanwhile, is dropped when the pool is next looked at. Used on one thread per
// io_context: it takes no lock.
class ConnectionPool {
 public:
  explicit ConnectionPool(std::size_t bound,
                          Clock::duration idleTimeout = std::chrono::seconds(30));
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  std::size_t bound() const { return bound_; }
  Clock::duration idleTimeout() const { return idleTimeout_; }

  // The idle connection to `target` returned last on `executor`'s io_context, or nothing.
  std::optional<TlsStream> take(const asio::any_io_executor& executor, const Target& target);
  // Keeps `stream` for the next call to `target`: its last answer was read to its end and its
  // framing allows another request on the connection. Closes it instead when `bound`
  // connections to `target` wait already.
  void keep(const Target& target, TlsStream stream);

  // What the callers did with the pool so far: connections they opened because none was idle,
  // exchanges on a kept connection, and requests sent again on a new connection because the
  // server had closed a kept one before answering.
  struct Counts {
    std::size_t opened = 0;
    std::size_t reused = 0;
    std::size_t resent = 0;
  };
  Counts& counts() { return counts_; }
  const Counts& counts() const { return counts_; }

 private:
  std::uint64_t id_;
  std::size_t bound_;
  Clock::duration idleTimeout_;
  Counts counts_;
};

}  // namespace tovra::net::https
