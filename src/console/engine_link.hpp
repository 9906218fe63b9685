// The one seam between the console (Qt's GUI thread) and the engine (the service loop on a thread
// of its own). Work is posted to the service loop as a coroutine; its result comes back to the
// GUI thread through a queued call, and is dropped when the object that asked for it is gone.
#pragma once

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "engine/api/print_service.hpp"
#include "engine/asio.hpp"

namespace tovra::ui {

// What a coroutine posted through the link ended with: its value, or the failure it let through.
template <class T>
struct Outcome {
  T value{};
  std::exception_ptr error;
};

// The text of a failure that a posted coroutine let through.
std::string failureText(const std::exception_ptr& error);

class EngineLink : public QObject {
  Q_OBJECT

 public:
  // Starts the service loop on its own thread. The print service is made with `setup` but not
  // started: that is the start-up sequence's job.
  explicit EngineLink(service::ServiceSetup setup = {}, QObject* parent = nullptr);
  // Stops the print service and the service loop (see shutdown()).
  ~EngineLink() override;

  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;

  // Closes the print service's listener and its connections, ends the service loop and waits for
  // its thread. Results still on their way are dropped. Safe to call more than once.
  void shutdown();

  // The service loop's executor and the print service that lives on it. Only coroutines posted
  // through run() may touch the print service.
  asio::any_io_executor executor() { return io_.get_executor(); }
  service::PrintService& printService() { return *printService_; }
  // The settings of the console's own downloads: the print service's.
  const printing::DownloadSettings& downloads() const { return downloads_; }

  // Runs `work()` on the service loop. When it ends, `done` is called on this object's thread
  // (the GUI thread) with its outcome, unless `context` has been destroyed by then.
  template <class T>
  void run(QObject* context, std::function<asio::awaitable<T>()> work,
           std::function<void(Outcome<T>)> done) {
    QPointer<QObject> guard(context);
    asio::co_spawn(
        io_, std::move(work),
        [this, guard, done = std::move(done)](std::exception_ptr error, T value) {
          auto outcome = std::make_shared<Outcome<T>>(Outcome<T>{std::move(value), error});
          deliver([guard, done, outcome] {
            // Checked here, on the GUI thread, where the context is destroyed.
            if (guard) done(std::move(*outcome));
          });
        });
  }

 private:
  // Queues `call` on this object's thread.
  void deliver(std::function<void()> call);

  printing::DownloadSettings downloads_;
  asio::io_context io_{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::unique_ptr<service::PrintService> printService_;
  std::thread thread_;
};

}  // namespace tovra::ui
