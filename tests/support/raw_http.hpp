// Speaks HTTP over a plain socket, for tests where the exact bytes on the wire matter.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::testing {

using Response = boost::beast::http::response<boost::beast::http::string_body>;

// Sends `bytes` to 127.0.0.1:port, then reads `count` answers (`heads` tells which answer a HEAD
// request produced, so that its body is not expected). Stops early when the server closes.
std::vector<Response> exchange(unsigned short port, const std::string& bytes, std::size_t count = 1,
                               std::vector<bool> heads = {});

// Sends `bytes` and returns everything the server sends until it closes the connection or
// `timeout` passes.
std::string exchangeRaw(unsigned short port, const std::string& bytes,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

// One client connection for tests that speak in steps: send part of a request, see what the
// server answers so far, send more.
class RawConnection {
 public:
  explicit RawConnection(unsigned short port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Sends all of `bytes`; false when the server no longer takes them.
  bool send(const std::string& bytes);
  // Everything received up to and including `marker`; what arrived until then when `timeout`
  // passes or the server closes first.
  std::string readUntil(std::string_view marker,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Everything received until the server closes the connection or `timeout` passes.
  std::string readToClose(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Whether the server has closed the connection (seen by a read).
  bool closedByServer() const { return closed_; }

 private:
  bool fill(std::chrono::steady_clock::time_point deadline);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_{io_};
  std::string pending_;
  bool closed_ = false;
};

// One request with the given method and target and optional extra header lines.
std::string requestText(const std::string& method, const std::string& target,
                        const std::string& extraHeaders = "", const std::string& body = "");

}  // namespace tovra::testing
