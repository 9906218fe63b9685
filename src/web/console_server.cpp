#include "web/console_server.hpp"

#include <openssl/crypto.h>

#include <boost/system/system_error.hpp>

#include "engine/api/json_response.hpp"
#include "engine/http/request_logger.hpp"
#include "web/console_guard.hpp"
#include "web/page_routes.hpp"

namespace tovra::web {
namespace {

bool sameSecret(const std::string* given, const std::string& secret) {
  return given && given->size() == secret.size() &&
         CRYPTO_memcmp(given->data(), secret.data(), secret.size()) == 0;
}

http::Answer unauthorized(const char* message) {
  return api::jsonResponse({{"message", message}}, 401);
}

// Whether binding ::1 failed only because the machine has no IPv6 loopback.
bool noIpv6(const boost::system::error_code& ec) {
  return ec == asio::error::address_family_not_supported ||
         ec == boost::system::errc::address_not_available;
}

}  // namespace

// sessions_ is built from the member setup_, as the parameter has been moved from by then; setup_
// must therefore be declared before sessions_.
ConsoleServer::ConsoleServer(asio::any_io_executor executor, std::string secret,
                             ConsoleServerSetup setup)
    : executor_(std::move(executor)),
      secret_(std::move(secret)),
      setup_(std::move(setup)),
      sessions_(setup_.now) {}

ConsoleServer::~ConsoleServer() {
  stop();
}

ConsoleStart ConsoleServer::start(unsigned short port) {
  // Releases the servers of an earlier start first, so that the same port can be bound again.
  // Sessions are not cleared.
  stop();
  boost::system::error_code failure;
  // A port the system chooses on 127.0.0.1 may be taken on ::1; then another is tried.
  bool bound = bindBoth(port, failure);
  // Only port 0 is retried, up to 20 times, because each try can bring another number; a fixed
  // port gets one try.
  for (int attempt = 0; !bound && port == 0 && attempt < 20; ++attempt)
    bound = bindBoth(port, failure);
  if (!bound) {
    return {"Operator console not started: port " + std::to_string(port) + " cannot be bound (" +
                failure.message() + ").",
            false};
  }
  // Reached only once binding has succeeded as a whole, so no server starts for a port that is
  // then given up.
  for (const auto& server : servers_)
    server->start();
  return {"Operator console on http://127.0.0.1:" + std::to_string(port_) + "/", true};
}

bool ConsoleServer::bindBoth(unsigned short port, boost::system::error_code& failure) {
  auto router = std::make_shared<http::Router>();
  addPageRoutes(*router);
  router->add("POST", "/api/login-token",
              [this](http::Request& request) -> asio::awaitable<http::Answer> {
                if (!sameSecret(request.header("x-tovra-console-secret"), secret_))
                  co_return unauthorized("Wrong console secret");
                co_return api::jsonResponse({{"token", sessions_.issueLoginToken()}});
              });
  router->add("POST", "/api/session",
              [this](http::Request& request) -> asio::awaitable<http::Answer> {
                const std::string* token = request.header("x-tovra-login-token");
                // A missing header and a token that openSession rejects end in the same 401.
                const auto session = token ? sessions_.openSession(*token) : std::nullopt;
                if (!session) co_return unauthorized("The login token is spent or has expired");
                co_return api::jsonResponse({{"session", *session}});
              });
  if (setup_.addRoutes) {
    // addRoutes receives this wrapper and decides by using it which handlers need a session.
    setup_.addRoutes(*router, [this](http::Handler inner) {
      return requireSession([this](std::string_view token) { return sessions_.isSession(token); },
                            std::move(inner));
    });
  }
  // The captured shared_ptr keeps the router alive for as long as a copy of the chain exists.
  http::Handler routes = [router](http::Request& request) { return (*router)(request); };
  // The guard reads port_ at request time; while the chain is being built it is still 0.
  const http::Handler chain =
      http::compose({http::requestLogger(setup_.clock), consoleGuard([this] { return port_; })},
                    std::move(routes));

  try {
    auto v4 = std::make_shared<http::Server>(executor_, "127.0.0.1", port, chain, setup_.limits,
                                             setup_.clock);
    // With port 0 the system picks the number, say 49731, and ::1 must then be bound to 49731 as
    // well.
    const unsigned short bound = v4->port();
    std::vector<std::shared_ptr<http::Server>> servers{v4};
    try {
      servers.push_back(std::make_shared<http::Server>(executor_, "::1", bound, chain,
                                                       setup_.limits, setup_.clock));
    } catch (const boost::system::system_error& error) {
      if (!noIpv6(error.code())) throw;
    }
    // The members change only after binding has succeeded, so a failed try leaves servers_ empty,
    // as stop() left it.
    servers_ = std::move(servers);
    port_ = bound;
    return true;
  } catch (const boost::system::system_error& error) {
    failure = error.code();
    return false;
  }
}

void ConsoleServer::stop() {
  for (const auto& server : servers_)
    server->stop();
  servers_.clear();
  port_ = 0;
}

std::optional<unsigned short> ConsoleServer::port() const {
  if (servers_.empty()) return std::nullopt;
  return port_;
}

}  // namespace tovra::web
