/*
 * Sends request bytes exactly as given and reads what comes back, either parsed into responses or
 * as raw text. The two free functions open a connection per call. RawConnection keeps one open,
 * and its reads all go through fill, which appends to pending_; bytes past what a caller asked for
 * stay there for the next read.
 */
#include "support/raw_http.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tovra::testing {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

std::vector<Response> exchange(unsigned short port, const std::string& bytes, std::size_t count,
                               std::vector<bool> heads) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer(bytes));
  // Shared by all the reads, since one read may already pull in the start of the next answer.
  beast::flat_buffer buffer;
  std::vector<Response> answers;
  for (std::size_t i = 0; i < count; ++i) {
    beast::http::response_parser<beast::http::string_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    // An answer to HEAD may announce a Content-Length with no body after it; without skip the
    // parser would wait for those bytes.
    if (i < heads.size() && heads[i]) parser.skip(true);
    beast::error_code ec;
    beast::http::read(socket, buffer, parser, ec);
    if (ec) break;
    answers.push_back(parser.release());
  }
  return answers;
}

std::string exchangeRaw(unsigned short port, const std::string& bytes,
                        std::chrono::milliseconds timeout) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer(bytes));
  std::string received;
  char chunk[4096];
  asio::steady_timer timer(io, timeout);
  std::function<void()> readMore = [&] {
    socket.async_read_some(asio::buffer(chunk), [&](beast::error_code ec, std::size_t n) {
      received.append(chunk, n);
      if (ec) {
        timer.cancel();
        return;
      }
      readMore();
    });
  };
  readMore();
  // Whichever finishes first ends the other: a read error cancels the timer, and the timer closes
  // the socket, which fails the pending read. With neither left, run returns.
  timer.async_wait([&](beast::error_code ec) {
    if (!ec) socket.close();
  });
  io.run();
  return received;
}

RawConnection::RawConnection(unsigned short port) {
  beast::error_code ec;
  socket_.connect({asio::ip::address_v4::loopback(), port}, ec);
  if (ec) throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
}

RawConnection::~RawConnection() = default;

bool RawConnection::send(const std::string& bytes) {
  beast::error_code ec;
  asio::write(socket_, asio::buffer(bytes), ec);
  return !ec;
}

bool RawConnection::fill(std::chrono::steady_clock::time_point deadline) {
  if (closed_) return false;
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return false;
  char chunk[65536];
  std::optional<std::pair<beast::error_code, std::size_t>> read;
  socket_.async_read_some(asio::buffer(chunk),
                          [&](beast::error_code ec, std::size_t n) { read.emplace(ec, n); });
  // A context that ran out of work in an earlier call stays stopped, and run_for would return at
  // once without this.
  io_.restart();
  io_.run_for(left);
  if (!read) {
    // Nothing came in time: the read is cancelled (any bytes it still got are kept).
    socket_.cancel();
    // The handler writes to `chunk` and `read` in this stack frame, so it must have run before the
    // function goes on. This also ensures `read` holds a value below.
    io_.restart();
    io_.run();
  }
  if (read->second > 0) pending_.append(chunk, read->second);
  if (read->first == asio::error::operation_aborted) return read->second > 0;
  if (read->first) {
    closed_ = true;
    return false;
  }
  return true;
}

std::string RawConnection::readUntil(std::string_view marker, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t found;
  while ((found = pending_.find(marker)) == std::string::npos) {
    // On failure the marker is absent from the result, which is how a caller can tell.
    if (!fill(deadline)) return std::exchange(pending_, {});
  }
  // With a 4-byte marker found at 10, the first 14 bytes are returned and the rest stays pending.
  std::string head = pending_.substr(0, found + marker.size());
  pending_.erase(0, found + marker.size());
  return head;
}

std::string RawConnection::readToClose(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (fill(deadline)) {
  }
  return std::exchange(pending_, {});
}

std::string requestText(const std::string& method, const std::string& target,
                        const std::string& extraHeaders, const std::string& body) {
  // Each line in `extraHeaders` must bring its own "\r\n". A body "abc" adds "Content-Length: 3";
  // an empty one adds no length header.
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders;
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

}  // namespace tovra::testing
