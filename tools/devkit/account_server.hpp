// A small HTTPS server that plays the account server for local use and tests: every request is
// handed to a responder, whose reply is sent back (or withheld, to let a client run into its
// deadline).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devkit/throwaway_ca.hpp"
#include "engine/asio.hpp"

namespace tovra::devkit {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::string body;
  bool chunked = false;  // the body came with chunked transfer coding
  // The connection it came on (the first one accepted is 1), and how many requests came on that
  // connection before it.
  std::size_t connection = 0;
  std::size_t earlierOnConnection = 0;

  // The first header of that name (any case), or nullptr.
  const std::string* header(std::string_view name) const;
};

struct Reply {
  unsigned status = 200;
  std::string body;
  std::string contentType = "application/json";
  // Sent as Content-Encoding when not empty; `body` is then sent as it is, already coded.
  std::string contentEncoding = "";
  // Send nothing and keep the connection open until the client gives up.
  bool silent = false;
  // "Connection: close" in the answer, and the connection closed after it.
  bool close = false;
  // HTTP/1.0 (without keep-alive): the connection is closed after the answer.
  bool http10 = false;
  // No Content-Length and no chunked coding: the body ends with the connection.
  bool unframed = false;
  // The connection stays open after an answer that says it ends (a server that does not do as
  // it says), or ends right after an answer that says it stays open (a server whose idle
  // time-out passed).
  bool staysOpen = false;
  bool endsAfter = false;
  // Only this many bytes of the answer (head and body, as sent) before the connection is
  // closed; 0: all of it.
  std::size_t cutAfter = 0;
  // Send nothing and end the connection at once: a TCP close, a TLS close_notify first, or a
  // reset.
  enum class HangUp { no, tcpClose, tlsClose, reset };
  HangUp hangUp = HangUp::no;
};

using Responder = std::function<Reply(const ReceivedRequest&)>;

// The hosted application's answers to POST /api/v1/auth/me: 200 with a user for a token in
// `tokens`, 401 {"message":"Unauthenticated."} otherwise; 404 and 405 for other paths and methods.
Responder tokenResponder(std::vector<std::string> tokens);

class AccountServer {
 public:
  // Listens on address:port (port 0 picks a free one) with `identity`'s certificate. Throws
  // boost::system::system_error when the address cannot be bound.
  AccountServer(asio::any_io_executor executor, const TlsIdentity& identity, Responder responder,
                const std::string& address = "127.0.0.1", unsigned short port = 0);
  ~AccountServer();

  unsigned short port() const;
  // The connections accepted so far, those open now, and the most that were open at one time.
  // Safe to read from any thread.
  std::size_t accepted() const;
  std::size_t openNow() const;
  std::size_t mostOpen() const;

  // Starts accepting on the executor.
  void start();
  // Stops accepting; must be called on the executor's thread.
  void stop();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tovra::devkit
