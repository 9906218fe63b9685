// An HTTPS account server on its own thread for tests: it records every request it receives and
// answers with whatever reply the test has set (200 with an empty body until told otherwise).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devkit/account_server.hpp"
#include "engine/asio.hpp"

namespace tovra::testing {

// A reply that never comes: the call is held open until the client gives up.
inline devkit::Reply silentReply() {
  devkit::Reply reply;
  reply.silent = true;
  return reply;
}

class AccountServerFixture {
 public:
  // Listens on a free port of `address`.
  explicit AccountServerFixture(const std::string& address = "127.0.0.1");
  ~AccountServerFixture();
  AccountServerFixture(const AccountServerFixture&) = delete;
  AccountServerFixture& operator=(const AccountServerFixture&) = delete;

  // "localhost:<port>", as TOVRA_ACCOUNT_HOST would hold it.
  std::string host() const;
  unsigned short port() const { return port_; }
  // PEM file of the throw-away CA that signed the server's certificate.
  const std::string& caFile() const { return caFile_; }

  // The reply to every following request.
  void answer(devkit::Reply reply);
  // Answers 200 for these tokens and 401 for any other, like the hosted application.
  void acceptTokens(std::vector<std::string> tokens);
  // Answers every following request with what `responder` makes of it.
  void respond(devkit::Responder responder);

  std::vector<devkit::ReceivedRequest> received() const;
  // The connections accepted so far, and the most that were open at one time.
  std::size_t accepted() const { return server_->accepted(); }
  std::size_t mostOpen() const { return server_->mostOpen(); }

 private:
  mutable std::mutex mutex_;
  devkit::Responder responder_;
  std::vector<devkit::ReceivedRequest> received_;
  std::string caFile_;
  asio::io_context io_;
  std::unique_ptr<devkit::AccountServer> server_;
  unsigned short port_ = 0;
  std::thread thread_;
};

}  // namespace tovra::testing
