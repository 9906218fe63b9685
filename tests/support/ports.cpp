#include "support/ports.hpp"

#include <random>
#include <stdexcept>

#include "engine/asio.hpp"

namespace tovra::testing {

unsigned short closedPort() {
  // Below the systems' ranges of ports handed out on their own (Linux from 32768, Windows from
  // 49152): a client socket that binds before it connects, as Windows' do, could otherwise be
  // given this very port and connect to itself instead of being refused.
  std::random_device random;
  std::uniform_int_distribution<int> pick(20000, 32000);
  asio::io_context io;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto port = static_cast<unsigned short>(pick(random));
    asio::ip::tcp::acceptor acceptor(io);
    boost::system::error_code ec;
    acceptor.open(asio::ip::tcp::v4(), ec);
    if (!ec) acceptor.bind({asio::ip::make_address("127.0.0.1"), port}, ec);
    if (!ec) return port;
  }
  throw std::runtime_error("no free port on 127.0.0.1 below 32000");
}

}  // namespace tovra::testing
