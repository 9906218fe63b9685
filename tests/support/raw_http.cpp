#include "support/raw_http.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>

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
  beast::flat_buffer buffer;
  std::vector<Response> answers;
  for (std::size_t i = 0; i < count; ++i) {
    beast::http::response_parser<beast::http::string_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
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
  timer.async_wait([&](beast::error_code ec) {
    if (!ec) socket.close();
  });
  io.run();
  return received;
}

std::string requestText(const std::string& method, const std::string& target,
                        const std::string& extraHeaders, const std::string& body) {
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders;
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

}  // namespace tovra::testing
