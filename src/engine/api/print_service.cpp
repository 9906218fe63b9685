#include "engine/api/print_service.hpp"

#include <boost/system/system_error.hpp>
#include <exception>

#include "engine/api/cors.hpp"
#include "engine/api/endpoints.hpp"
#include "engine/http/request_logger.hpp"

namespace tovra::api {

PrintService::PrintService(asio::any_io_executor executor, ServiceSetup setup)
    : executor_(std::move(executor)), setup_(std::move(setup)) {
  // Fills the gaps once here, so that startLocked can use both functions without testing them.
  if (!setup_.addRoutes) setup_.addRoutes = addStatusRoute;
  if (!setup_.gate) setup_.gate = [](http::Handler inner) { return inner; };
}

PrintService::~PrintService() {
  if (server_) server_->stop();
}

asio::awaitable<StartResult> PrintService::startServer(int port) {
  // Runs never overlap: a later run waits until every earlier one has finished.
  if (starting_) {
    auto waiter = std::make_shared<SteadyTimer>(executor_, SteadyTimer::time_point::max());
    waiters_.push_back(waiter);
    co_await waiter->async_wait();
  }
  starting_ = true;
  StartResult result;
  try {
    result = co_await startLocked(port);
  } catch (const std::exception& error) {
    result = {std::string("Error starting SaaS engine: ") + error.what(), false};
  }
  if (waiters_.empty()) {
    starting_ = false;
  } else {
    // Hand the turn straight to the next waiter; starting_ stays set for it.
    waiters_.front()->cancel();
    waiters_.pop_front();
  }
  co_return result;
}

asio::awaitable<StartResult> PrintService::startLocked(int port) {
  // Comes before the port check, so a refused port also leaves no server running.
  co_await stopServer();

  auto router = std::make_shared<http::Router>();
  setup_.addRoutes(*router);
  http::Handler routerHandler = [router](http::Request& request) { return (*router)(request); };
  http::Handler chain = http::compose(
      {http::requestLogger(setup_.clock), corsMiddleware(), setup_.gate}, std::move(routerHandler));

  // Checked before the cast, which would wrap 65616 to 80.
  if (port < 0 || port > 65535) {
    co_return StartResult{"Error starting SaaS engine: Invalid port " + std::to_string(port) +
                              " (it must lie between 0 and 65535)",
                          false};
  }
  try {
    server_ =
        std::make_shared<http::Server>(executor_, "0.0.0.0", static_cast<unsigned short>(port),
                                       std::move(chain), setup_.limits, setup_.clock);
  } catch (const boost::system::system_error& error) {
    co_return StartResult{"Error: Port " + std::to_string(port) + " is already in use (" +
                              error.code().message() + ").",
                          false};
  }
  server_->start();
  co_return StartResult{"Tovra SaaS Engine running on port " + std::to_string(server_->port()),
                        true};
}

asio::awaitable<void> PrintService::stopServer() {
  if (server_) {
    server_->stop();
    // With server_ empty, listeningPort() gives nothing and a second stop does nothing.
    server_.reset();
  }
  co_return;
}

std::optional<unsigned short> PrintService::listeningPort() const {
  if (!server_) return std::nullopt;
  return server_->port();
}

}  // namespace tovra::api
