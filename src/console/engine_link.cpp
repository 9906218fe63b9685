/*
 * Owns the thread that runs the service loop, from its start in the constructor to its join in
 * shutdown(), and queues results back to the GUI thread.
 */
#include "console/engine_link.hpp"

#include <future>

namespace tovra::ui {

std::string failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "unknown failure";
  }
}

EngineLink::EngineLink(service::ServiceSetup setup, QObject* parent)
    : QObject(parent),
      downloads_(setup.downloads),
      work_(asio::make_work_guard(io_)),
      printService_(std::make_unique<service::PrintService>(io_.get_executor(), std::move(setup))) {
  // Started last, when every member the loop uses exists; the work guard keeps run() from
  // returning while idle.
  thread_ = std::thread([this] { io_.run(); });
}

EngineLink::~EngineLink() {
  shutdown();
}

void EngineLink::shutdown() {
  if (!thread_.joinable()) return;
  // The listener and its connections close on the loop that owns them; then the loop may end.
  std::promise<void> stopped;
  // Must not be called from the loop's own thread, which has to be free to finish stopServer. The
  // wait also keeps `stopped` alive for the handler, which ignores a failure.
  asio::co_spawn(io_, printService_->stopServer(),
                 [&stopped](std::exception_ptr) { stopped.set_value(); });
  stopped.get_future().wait();
  work_.reset();
  io_.stop();
  thread_.join();
}

void EngineLink::deliver(std::function<void()> call) {
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

}  // namespace tovra::ui
