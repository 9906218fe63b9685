// The print service: start, restart and stop of the HTTP server and its request chain.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "engine/asio.hpp"
#include "engine/http/clock.hpp"
#include "engine/http/handler.hpp"
#include "engine/http/router.hpp"
#include "engine/http/server.hpp"
#include "engine/printing/download_client.hpp"

namespace tovra::api {

struct StartResult {
  std::string text;
  bool listening = false;
};

// What the request chain is built from. Everything has a working default.
struct ServiceSetup {
  // Fills the route table, called afresh by every start.
  std::function<void(http::Router&)> addRoutes;
  // The API key gate, placed between the CORS layer and the router; lets everything through
  // when not set.
  http::Middleware gate;
  http::ServerLimits limits;
  http::Clock clock;
  // The settings of every download for a print by URL, the print API's and the console's; the
  // route table is given them by whoever fills it.
  printing::DownloadSettings downloads;
};

class PrintService {
 public:
  PrintService(asio::any_io_executor executor, ServiceSetup setup = {});
  ~PrintService();

  // Closes the server of an earlier run, then binds "0.0.0.0":port and serves. Runs one at a
  // time: a second call waits for the first. Never fails; the result tells what happened.
  asio::awaitable<StartResult> startServer(int port);

  // Stops the held server, if any, so that its port is free again.
  asio::awaitable<void> stopServer();

  // The port the held server listens on.
  std::optional<unsigned short> listeningPort() const;

 private:
  asio::awaitable<StartResult> startLocked(int port);

  asio::any_io_executor executor_;
  ServiceSetup setup_;
  std::shared_ptr<http::Server> server_;
  // Serializes runs of startServer: waiters are queued behind the running one.
  bool starting_ = false;
  std::list<std::shared_ptr<SteadyTimer>> waiters_;
};

}  // namespace tovra::api
