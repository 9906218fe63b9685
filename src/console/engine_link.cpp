/*
 * Runs an asio service loop on its own thread beside Qt's. Work goes over as coroutines, and
 * results return as queued calls on this object's thread. The work guard keeps the loop alive
 * while idle until shutdown() ends it.
 */
#include "console/engine_link.hpp"

#include <QThread>
#include <future>

namespace tovra::console {

EngineLink::EngineLink(api::ServiceSetup setup, QObject* parent)
    : QObject(parent),
      downloads_(setup.downloads),
      work_(asio::make_work_guard(io_)),
      printService_(std::make_unique<api::PrintService>(io_.get_executor(), std::move(setup))) {
  thread_ = std::thread([this] { io_.run(); });
}

EngineLink::~EngineLink() {
  shutdown();
}

void EngineLink::shutdown() {
  if (!thread_.joinable()) return;
  // The listener and its connections close on the loop that owns them; then the loop may end.
  std::promise<void> stopped;
  // The completion handler holds a reference to the local promise, so the wait below must come
  // before this function returns, and before io_.stop(), which would leave the handler unrun.
  asio::co_spawn(io_, printService_->stopServer(),
                 [&stopped](std::exception_ptr) { stopped.set_value(); });
  stopped.get_future().wait();
  work_.reset();
  io_.stop();
  thread_.join();
}

void EngineLink::post(std::function<asio::awaitable<void>()> work, std::function<void()> done) {
  asio::co_spawn(io_, std::move(work), [this, done = std::move(done)](std::exception_ptr) {
    QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
  });
}

void EngineLink::toStateThread(std::function<void()> task) {
  if (QThread::currentThread() == thread()) {
    task();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

}  // namespace tovra::console
