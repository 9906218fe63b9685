#include "support/slow_scheduler.hpp"

#include <cups/cups.h>

#include <deque>
#include <future>
#include <string_view>
#include <vector>

namespace tovra::testing {
namespace {

using tcp = asio::ip::tcp;
using Stream = AwaitAsTuple::as_default_on_t<asio::generic::stream_protocol::socket>;
using Clock = std::chrono::steady_clock;

// Whether a piece of a request holds the start of an IPP Create-Job request: the IPP version
// (1.0 to 2.2) followed by the operation 0x0005. The relay only ever sees libcups's own requests.
bool holdsCreateJob(const std::vector<char>& bytes) {
  for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
    const auto major = static_cast<unsigned char>(bytes[i]);
    const auto minor = static_cast<unsigned char>(bytes[i + 1]);
    if ((major == 1 || major == 2) && minor <= 2 && bytes[i + 2] == 0 && bytes[i + 3] == 5)
      return true;
  }
  return false;
}

// Whether a piece of a request starts a new HTTP request.
bool startsRequest(const std::vector<char>& bytes) {
  const std::string_view text(bytes.data(), bytes.size());
  return text.starts_with("POST ") || text.starts_with("GET ") || text.starts_with("PUT ") ||
         text.starts_with("OPTIONS ") || text.starts_with("HEAD ");
}

// One direction of a connection. Pieces are read as they come and written in order, each when
// it is due. Requests mark in `lateAnswer` whether the answer to the one in flight is held back:
// libcups waits for each answer before it sends its next request.
struct Delays {
  std::chrono::milliseconds first;
  std::chrono::milliseconds createJob;
  // Shared by all connections of the relay: whether the first answer has been seen.
  std::shared_ptr<bool> firstSeen;
};

asio::awaitable<void> pump(std::shared_ptr<Stream> from, std::shared_ptr<Stream> to, Delays delays,
                           bool isRequest, std::shared_ptr<bool> lateAnswer) {
  struct Piece {
    Clock::time_point due;
    std::vector<char> bytes;
  };
  auto executor = co_await asio::this_coro::executor;
  auto pieces = std::make_shared<std::deque<Piece>>();
  auto wake = std::make_shared<SteadyTimer>(executor, Clock::time_point::max());
  auto reading = std::make_shared<bool>(true);

  asio::co_spawn(
      executor,
      [from, to, pieces, wake, reading, delays, isRequest, lateAnswer]() -> asio::awaitable<void> {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
          auto [ec, n] = co_await from->async_read_some(asio::buffer(buffer));
          if (ec) break;
          Piece piece{Clock::now(), {buffer.begin(), buffer.begin() + n}};
          if (isRequest) {
            if (startsRequest(piece.bytes)) *lateAnswer = false;
            if (holdsCreateJob(piece.bytes)) *lateAnswer = true;
          } else if (*lateAnswer) {
            piece.due += delays.createJob;
          } else if (!*delays.firstSeen) {
            *delays.firstSeen = true;
            piece.due += delays.first;
          }
          pieces->push_back(std::move(piece));
          wake->cancel();
        }
        *reading = false;
        wake->cancel();
      },
      asio::detached);

  SteadyTimer due(executor);
  for (;;) {
    if (pieces->empty()) {
      if (!*reading) break;
      wake->expires_at(Clock::time_point::max());
      co_await wake->async_wait();
      continue;
    }
    due.expires_at(pieces->front().due);
    co_await due.async_wait();
    auto [ec, n] = co_await asio::async_write(*to, asio::buffer(pieces->front().bytes));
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

SlowScheduler::SlowScheduler(std::chrono::milliseconds firstAnswerDelay,
                             std::chrono::milliseconds createJobDelay)
    : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}),
      firstDelay_(firstAnswerDelay),
      createJobDelay_(createJobDelay) {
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

void SlowScheduler::dropConnections() {
  std::promise<void> closed;
  asio::post(io_, [&] {
    for (auto& weak : clients_) {
      boost::system::error_code ignored;
      if (auto client = weak.lock()) client->close(ignored);
    }
    clients_.clear();
    closed.set_value();
  });
  closed.get_future().wait();
}

asio::awaitable<void> SlowScheduler::accept() {
  for (;;) {
    auto [ec, socket] = co_await acceptor_.async_accept();
    if (ec) co_return;
    ++connections_;
    auto client = std::make_shared<Stream>(std::move(socket));
    clients_.push_back(client);
    asio::co_spawn(
        io_,
        [client, delays = Delays{firstDelay_, createJobDelay_,
                                 firstAnswerSeen_}]() -> asio::awaitable<void> {
          auto upstream = co_await connectScheduler();
          auto lateAnswer = std::make_shared<bool>(false);
          asio::co_spawn(co_await asio::this_coro::executor,
                         pump(client, upstream, delays, true, lateAnswer), asio::detached);
          co_await pump(upstream, client, delays, false, lateAnswer);
        },
        asio::detached);
  }
}

}  // namespace tovra::testing
