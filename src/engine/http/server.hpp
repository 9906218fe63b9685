// The listening HTTP server: accepts connections and runs each one's request loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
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
  asio::awaitable<void> acceptLoop();

  // Asio's own socket types, as the connections' (see server.cpp).
  asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::shared_ptr<const Handler> handler_;
  ServerLimits limits_;
  Clock clock_;
  std::list<std::weak_ptr<Connection>> connections_;
  bool stopped_ = false;
};

}  // namespace tovra::http
