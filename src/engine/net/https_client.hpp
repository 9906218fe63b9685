// Outgoing connections of the account client and of downloads: the name looked up within a
// deadline, the TCP connection, and for HTTPS the server name (SNI), the check of the
// certificate's chain and host name, and the handshake. What is sent over the connection, and the
// texts of failures, are the callers'.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/asio.hpp"
#include "engine/net/host_lookup.hpp"

struct ssl_st;
struct ssl_session_st;

namespace tovra::net {

// The TLS session of the last connection that completed an exchange, offered for resumption by
// the next connection opened so that it can skip the full handshake. Holds no connection and
// nothing of the requests or answers.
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
  // How many completed exchanges resumed an offered session instead of a full handshake.
  std::size_t resumed() const { return resumed_; }

 private:
  ssl_session_st* session_ = nullptr;
  std::size_t resumed_ = 0;
};

namespace https {

using Clock = std::chrono::steady_clock;
using TlsStream = beast::ssl_stream<TcpStream>;

// A TLS client context that verifies every peer against OpenSSL's default trust store
// (SSL_CERT_FILE / SSL_CERT_DIR apply; on Windows also the system's "ROOT" store) plus, when
// `caFile` is not empty, the certificates of that PEM file; TLS 1.2 at least. Made once and shared
// by the connections that trust the same anchors. Null, with `ec` set, when `caFile` cannot be
// read.
std::shared_ptr<asio::ssl::context> clientContext(const std::string& caFile,
                                                  boost::system::error_code& ec);

struct Target {
  std::string host;  // a name or an address, without brackets
  std::string port;
};

// Where a connection failed, and why.
struct Failure {
  // refusedAddress: the name was found, but no address it has may be connected to.
  enum class Step { resolving, refusedAddress, connecting, serverName, handshake };
  Step step;
  boost::system::error_code error;
  // The deadline passed during this step.
  bool timedOut = false;
  // The certificate check's result (X509_V_OK when the check did not fail).
  long verifyResult = 0;
  // For refusedAddress: the first address refused.
  asio::ip::address address = {};
};

// Whether a connection to an address may be made.
using AddressCheck = std::function<bool(const asio::ip::address&)>;

// Looks the target up on `lookups` and connects `stream` to one of its addresses, by `deadline`.
// With `allowed` set, only to addresses it allows: the addresses looked up are checked, not the
// name, and so is the peer of the connection made.
asio::awaitable<std::optional<Failure>> connect(TcpStream& stream, HostLookups& lookups,
                                                const Target& target, Clock::time_point deadline,
                                                const AddressCheck& allowed = {});

// Sets the server name (names only; addresses are checked against the certificate's IP entries),
// the check of the certificate for `target.host`, offers a session of `sessions` when not null,
// and makes the handshake on a connected `stream`, by `deadline`.
asio::awaitable<std::optional<Failure>> handshake(TlsStream& stream, const Target& target,
                                                  TlsSessionCache* sessions,
                                                  Clock::time_point deadline);

// Ends the connection of a complete exchange: keeps its session in `sessions` when not null and
// closes it without a close_notify (the answer is framed by HTTP), marking the shutdown as done so
// that OpenSSL keeps the session resumable.
void close(TlsStream& stream, TlsSessionCache* sessions);

}  // namespace https
}  // namespace tovra::net
