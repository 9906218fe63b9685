// The web console's listener: the operator's pages and calls on 127.0.0.1 and ::1 only, behind
// the console's guard (see console_guard.hpp). The console's secret gets login tokens, a login
// token gets a session, a session gets everything else.
//
//   POST /api/login-token   X-Tovra-Console-Secret: <secret>  ->  {"token": ...}
//   POST /api/session       X-Tovra-Login-Token: <token>       ->  {"session": ...}
//
// The page and its files (page_routes.hpp) need no session: they hold no state.
//
// Secrets and tokens travel in header fields only, so that no log line (they write the path and
// the query) ever holds one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/asio.hpp"
#include "engine/http/clock.hpp"
#include "engine/http/handler.hpp"
#include "engine/http/router.hpp"
#include "engine/http/server.hpp"
#include "web/sessions.hpp"

namespace tovra::web {

struct ConsoleServerSetup {
  // The routes behind a session: `guarded` wraps a handler in the session check.
  std::function<void(http::Router&, const std::function<http::Handler(http::Handler)>& guarded)>
      addRoutes;
  Sessions::Now now = [] { return std::chrono::steady_clock::now(); };
  http::Clock clock;
  // The console's calls carry small JSON bodies only.
  http::ServerLimits limits{.bodyLimit = 64 * 1024};
};

struct ConsoleStart {
  std::string text;
  bool listening = false;
};

class ConsoleServer {
 public:
  ConsoleServer(asio::any_io_executor executor, std::string secret, ConsoleServerSetup setup = {});
  ~ConsoleServer();
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // Binds 127.0.0.1:port and [::1]:port (the latter where the machine has IPv6) and serves; port 0
  // takes one free on both. The result's text is the console line that tells the outcome.
  ConsoleStart start(unsigned short port);
  void stop();

  // The bound port, once start() has succeeded.
  std::optional<unsigned short> port() const;
  const std::string& secret() const { return secret_; }

 private:
  bool bindBoth(unsigned short port, boost::system::error_code& failure);

  asio::any_io_executor executor_;
  std::string secret_;
  ConsoleServerSetup setup_;
  Sessions sessions_;
  unsigned short port_ = 0;
  std::vector<std::shared_ptr<http::Server>> servers_;
};

}  // namespace tovra::web
