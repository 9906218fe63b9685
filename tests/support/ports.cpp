#include "support/ports.hpp"

#include "engine/asio.hpp"

namespace tovra::testing {

unsigned short closedPort() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

}  // namespace tovra::testing
