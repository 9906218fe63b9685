// The listening HTTP server: accepts connections and runs each one's request loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/asio.hpp"
#include "engine/http/clock.hpp"
#include "engine/http/handler.hpp"

namespace tovra::http {

struct ServerLimits {
  // A new connection must deliver a complete request head within this time.
  std::chrono::seconds headTimeout{10};
  // An idle keep-alive connection is closed after this time.
  std::chrono::seconds idleTimeout{60};
  // A request body or an answer that makes no progress for this long ends the connection.
  std::chrono::seconds transferTimeout{60};
  // Largest request head (request line plus header fields) accepted.
  std::size_t headLimit = 64 * 1024;
  // Largest request body accepted, in bytes, whether announced or arriving chunked; a larger one is
  // answered 413 and ends the connection.
  std::uint64_t bodyLimit = std::uint64_t{128} * 1024 * 1024;
  // Largest chunk line (the size and its extensions) or trailer of a chunked body accepted; a
  // longer one is answered 400 and ends the connection.
  std::size_t chunkFramingLimit = 64 * 1024;
  // Connections open at one time. At the bound the connection idle longest is closed to make room
  // for a new one; when none is idle, new connections wait in the listen backlog.
  std::size_t connectionLimit = 4096;
};

class Server : public std::enable_shared_from_this<Server> {
 public:
  // Binds and listens on address:port; throws boost::system::system_error when the socket layer
  // refuses. Serving starts with start().
  Server(asio::any_io_executor executor, const std::string& address, unsigned short port,
         Handler handler, ServerLimits limits = {}, Clock clock = {});
  ~Server();

  void start();
  // Stops listening (the port is free at once) and closes the connections of this server.
  void stop();

  unsigned short port() const { return port_; }

 private:
  class Connection;
  class Connections;
  asio::awaitable<void> acceptLoop();
  void logAcceptFailure(const boost::system::error_code& ec);

  // Asio's own socket types, as the connections' (see server.cpp).
  asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::shared_ptr<const Handler> handler_;
  ServerLimits limits_;
  Clock clock_;
  std::shared_ptr<Connections> connections_;
  // When running out of descriptors was last logged: it is logged once per interval, not at
  // every accept that fails.
  std::optional<std::chrono::steady_clock::time_point> descriptorsLastLogged_;
  bool stopped_ = false;
};

}  // namespace tovra::http
