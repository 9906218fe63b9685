// The account verification client: one HTTPS POST of a JSON body to the account server's
// "/api/v1/auth/me", answered as {"StatusCode": status, "Data": body text}.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <boost/json/object.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/asio.hpp"
#include "engine/core/connectivity.hpp"

struct ssl_st;
struct ssl_session_st;

namespace tovra {

// The TLS session of the last successful call, offered for resumption by the next call so that
// it can skip the full handshake. Holds no connection and nothing of the requests or answers.
class TlsSessionCache {
 public:
  TlsSessionCache() = default;
  ~TlsSessionCache();
  TlsSessionCache(const TlsSessionCache&) = delete;
  TlsSessionCache& operator=(const TlsSessionCache&) = delete;

  // Offers the stored session (if any) on `ssl` before its handshake.
  void offer(ssl_st* ssl) const;
  // Keeps the session of `ssl` after a completed exchange, when the server allows resumption.
  void keep(ssl_st* ssl);
  bool holdsSession() const { return session_ != nullptr; }
  // How many completed exchanges resumed an offered session instead of a full handshake.
  std::size_t resumed() const { return resumed_; }

 private:
  ssl_session_st* session_ = nullptr;
  std::size_t resumed_ = 0;
};

// Where and how the client reaches the account server.
struct AccountEndpoint {
  // Host name or address, optionally followed by ":port" (443 otherwise).
  std::string host;
  // Trust configuration for the server's certificate; see makeAccountTlsContext.
  std::shared_ptr<asio::ssl::context> tls;
  connectivity::Query connectivity = connectivity::systemQuery();
  // Limit for the whole call, from name resolution to the last byte of the answer.
  std::chrono::milliseconds deadline{15000};
  // Sessions to resume; null: every call makes a full handshake.
  std::shared_ptr<TlsSessionCache> sessions;
};

// A TLS client context that verifies the peer against OpenSSL's default trust store
// (SSL_CERT_FILE / SSL_CERT_DIR apply) plus, when `caFile` is not empty, the certificates of that
// PEM file. Throws std::runtime_error when `caFile` cannot be read.
std::shared_ptr<asio::ssl::context> makeAccountTlsContext(const std::string& caFile);

class REQUEST {
 public:
  // Asks the connectivity query first and answers {"StatusCode": 503, "Data": "No Internet
  // Connection."} without any traffic when no connection is up. Otherwise sends `body` as compact
  // JSON with chunked transfer coding over a new TLS connection (certificate and host name
  // checked) and completes with the answer's status and its body decoded as UTF-8.
  //
  // Throws std::runtime_error, with a text naming the step and never the body, when the query,
  // name resolution, connection, TLS, the exchange or the UTF-8 decoding fails, or when the
  // deadline passes.
  static asio::awaitable<boost::json::object> PostRequest(boost::json::object body,
                                                          AccountEndpoint endpoint);
};

}  // namespace tovra
