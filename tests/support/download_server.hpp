// Local HTTP and HTTPS servers for download tests, and a throw-away CA that signs the HTTPS
// server's certificate. Each server runs on its own thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/asio.hpp"
#include "engine/printing/channel_value.hpp"

namespace tovra::testing {

struct ServedAnswer {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Accept the request and never answer.
  bool stall = false;
  // Send the body with chunked transfer coding instead of a Content-Length.
  bool chunked = false;
  // When not empty: these bytes are the whole answer, sent as they are (any framing at all), for
  // hostile answers: endless chunk lines, long trailers, broken redirects.
  std::string raw = "";
};

// An answer of exactly these bytes.
inline ServedAnswer rawAnswer(std::string bytes) {
  ServedAnswer answer;
  answer.raw = std::move(bytes);
  return answer;
}

// Answers a request target ("/path?query").
using Route = std::function<ServedAnswer(std::string_view target)>;

// `png` at /label.png; any other target is a 404.
Route labelRoute(printing::Bytes png);

// Certificates made on first use, in a fresh temporary folder: a throw-away CA and a server
// certificate it signs for the name "localhost" only.
struct DownloadCertificates {
  std::string caFile;
  std::string certFile;
  std::string keyFile;

  static const DownloadCertificates& get();
};

class DownloadServer {
 public:
  // Plain HTTP, or HTTPS with the given certificate and key, on 127.0.0.1 and a free port.
  explicit DownloadServer(Route route, const DownloadCertificates* tls = nullptr);
  ~DownloadServer();
  DownloadServer(const DownloadServer&) = delete;
  DownloadServer& operator=(const DownloadServer&) = delete;

  unsigned short port() const { return port_; }
  // Requests read so far: a download refused before it connects never adds to it.
  std::size_t requests() const;

  // "http(s)://<host>:<port><target>".
  std::string url(std::string_view target, std::string_view host = "localhost") const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  unsigned short port_ = 0;
  bool tls_ = false;
};

}  // namespace tovra::testing
