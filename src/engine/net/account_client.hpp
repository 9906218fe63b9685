// The account verification client: one HTTPS POST of a JSON body to the account server's
// "/api/v1/auth/me", answered with the status and the body text.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <boost/json/object.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "engine/asio.hpp"
#include "engine/net/connectivity.hpp"
#include "engine/net/https_client.hpp"
#include "engine/net/https_pool.hpp"

namespace tovra::net {

// Where and how the client reaches the account server.
struct AccountEndpoint {
  // Host name or address, optionally followed by ":port" (443 otherwise).
  std::string host;
  // Trust configuration for the server's certificate; see makeAccountTlsContext.
  std::shared_ptr<asio::ssl::context> tls;
  net::connectivity::Query connectivity = net::connectivity::systemQuery();
  // Limit for the whole call, from name resolution to the last byte of the answer.
  std::chrono::milliseconds deadline{15000};
  // Sessions to resume on the connections that are opened; null: each makes a full handshake.
  std::shared_ptr<TlsSessionCache> sessions;
  // Kept-alive connections to the server, made with `tls`; null: a new connection per call.
  std::shared_ptr<https::ConnectionPool> connections = {};
};

// A TLS client context that verifies the peer against OpenSSL's default trust store
// (SSL_CERT_FILE / SSL_CERT_DIR apply) plus, when `caFile` is not empty, the certificates of that
// PEM file. Throws std::runtime_error when `caFile` cannot be read.
std::shared_ptr<asio::ssl::context> makeAccountTlsContext(const std::string& caFile);

// The account server's answer to a verification: its HTTP status and its body, decoded as UTF-8.
struct AccountAnswer {
  unsigned status = 0;
  std::string text;

  bool operator==(const AccountAnswer&) const = default;
};

class REQUEST {
 public:
  // Asks the connectivity query first and answers 503 "No Internet Connection." without any
  // traffic when no connection is up. Otherwise sends `body` as compact
  // JSON with chunked transfer coding over a TLS connection (certificate and host name checked
  // when it was opened) and completes with the answer's status and its body decoded as UTF-8.
  //
  // The connection is a kept one of `endpoint.connections` when one is idle, else a new one. It
  // goes back to the pool when the answer was read to its end and its framing allows another
  // request (HTTP/1.1, a length or chunked coding, no "Connection: close"). When the server ends
  // a kept connection (end of stream, reset, TLS close) before the first byte of the answer, the
  // request is sent once more on a new connection, within the same deadline; never after a
  // time-out, once any byte of the answer arrived, or on a new connection.
  //
  // Throws std::runtime_error, with a text naming the step and never the body, when the query,
  // name resolution, connection, TLS, the exchange or the UTF-8 decoding fails, or when the
  // deadline passes.
  static asio::awaitable<AccountAnswer> PostRequest(boost::json::object body,
                                                    AccountEndpoint endpoint);
};

}  // namespace tovra::net
