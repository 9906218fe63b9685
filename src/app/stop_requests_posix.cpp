/*
 * Turns the first SIGINT or SIGTERM into one call of the stop callback on the service loop; the
 * wait is not renewed.
 */
#include <csignal>

#include "app/stop_requests.hpp"

namespace tovra::app {

struct StopRequests::Listener {
  Listener(asio::io_context& io, std::function<void()> stop) : signals(io, SIGINT, SIGTERM) {
    signals.async_wait([stop = std::move(stop)](const boost::system::error_code& ec, int) {
      // Destroying the signal set cancels the wait, which then completes with an error and must
      // not stop the service.
      if (!ec) stop();
    });
  }
  asio::signal_set signals;
};

StopRequests::StopRequests(asio::io_context& io, std::function<void()> stop)
    : listener_(std::make_unique<Listener>(io, std::move(stop))) {}

StopRequests::~StopRequests() = default;

bool runUnderServiceManager(std::function<int()>) {
  return false;
}

}  // namespace tovra::app
