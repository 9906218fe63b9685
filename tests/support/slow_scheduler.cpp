#include "support/slow_scheduler.hpp"

#include <cups/cups.h>

#include <deque>
#include <vector>

namespace tovra::testing {
namespace {

using tcp = asio::ip::tcp;
using Stream = asio::generic::stream_protocol::socket;
using Clock = std::chrono::steady_clock;

// One direction of a connection. Pieces are read as they come and written `delay` after they
// were read, in order, so that a delay holds every answer back by the same time whatever its
// size.
asio::awaitable<void> pump(std::shared_ptr<Stream> from, std::shared_ptr<Stream> to,
                           std::chrono::milliseconds delay) {
  struct Piece {
    Clock::time_point due;
    std::vector<char> bytes;
  };
  auto executor = co_await asio::this_coro::executor;
  auto pieces = std::make_shared<std::deque<Piece>>();
  auto wake = std::make_shared<asio::steady_timer>(executor, Clock::time_point::max());
  auto reading = std::make_shared<bool>(true);

  asio::co_spawn(
      executor,
      [from, to, pieces, wake, reading]() -> asio::awaitable<void> {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
          auto [ec, n] = co_await from->async_read_some(asio::buffer(buffer),
                                                        asio::as_tuple(asio::use_awaitable));
          if (ec) break;
          pieces->push_back({Clock::now(), {buffer.begin(), buffer.begin() + n}});
          wake->cancel();
        }
        *reading = false;
        wake->cancel();
      },
      asio::detached);

  asio::steady_timer due(executor);
  for (;;) {
    if (pieces->empty()) {
      if (!*reading) break;
      wake->expires_at(Clock::time_point::max());
      co_await wake->async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    due.expires_at(pieces->front().due + delay);
    co_await due.async_wait(asio::as_tuple(asio::use_awaitable));
    auto [ec, n] = co_await asio::async_write(*to, asio::buffer(pieces->front().bytes),
                                              asio::as_tuple(asio::use_awaitable));
    pieces->pop_front();
    if (ec) break;
  }
  boost::system::error_code ignored;
  to->shutdown(asio::socket_base::shutdown_send, ignored);
}

// The scheduler libcups would talk to: its local socket, or host and port.
asio::awaitable<std::shared_ptr<Stream>> connectScheduler() {
  auto executor = co_await asio::this_coro::executor;
  auto upstream = std::make_shared<Stream>(executor);
  std::string server = cupsServer();
  if (server.starts_with('/')) {
    co_await upstream->async_connect(asio::local::stream_protocol::endpoint(server),
                                     asio::use_awaitable);
  } else {
    tcp::resolver resolver(executor);
    auto found =
        co_await resolver.async_resolve(server, std::to_string(ippPort()), asio::use_awaitable);
    co_await upstream->async_connect(found.begin()->endpoint(), asio::use_awaitable);
  }
  co_return upstream;
}

}  // namespace

SlowScheduler::SlowScheduler(std::chrono::milliseconds answerDelay)
    : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}), delay_(answerDelay) {
  asio::co_spawn(io_, accept(), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
}

SlowScheduler::~SlowScheduler() {
  io_.stop();
  thread_.join();
}

std::string SlowScheduler::server() const {
  return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
}

asio::awaitable<void> SlowScheduler::accept() {
  for (;;) {
    auto [ec, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    ++connections_;
    auto client = std::make_shared<Stream>(std::move(socket));
    asio::co_spawn(
        io_,
        [client, delay = delay_]() -> asio::awaitable<void> {
          auto upstream = co_await connectScheduler();
          asio::co_spawn(co_await asio::this_coro::executor,
                         pump(client, upstream, std::chrono::milliseconds(0)), asio::detached);
          co_await pump(upstream, client, delay);
        },
        asio::detached);
  }
}

}  // namespace tovra::testing
