// The one seam between the console (Qt's GUI thread) and the engine (the service loop on a thread
// of its own): the operator layer's ServiceLoop. Work is posted to the service loop as a
// coroutine; its callback comes back to the GUI thread through a queued call, and is dropped when
// the link is gone.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "engine/api/print_service.hpp"
#include "engine/asio.hpp"
#include "engine/operator/service_loop.hpp"

namespace tovra::console {

class EngineLink : public QObject, public operator_::ServiceLoop {
  Q_OBJECT

 public:
  // Starts the service loop on its own thread. The print service is made with `setup` but not
  // started: that is the start-up sequence's job.
  explicit EngineLink(api::ServiceSetup setup = {}, QObject* parent = nullptr);
  // Stops the print service and the service loop (see shutdown()).
  ~EngineLink() override;

  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;

  // Closes the print service's listener and its connections, ends the service loop and waits for
  // its thread. Results still on their way are dropped. Safe to call more than once.
  void shutdown();

  // The service loop's executor.
  asio::any_io_executor executor() { return io_.get_executor(); }

  // Runs `work()` on the service loop; `done` is then called on this object's thread (the GUI
  // thread), unless the link has gone by then.
  void post(std::function<asio::awaitable<void>()> work, std::function<void()> done) override;
  // Runs `task` on the GUI thread, unless the link has gone by then.
  void toStateThread(std::function<void()> task) override;
  api::PrintService& printService() override { return *printService_; }
  printing::DownloadSettings downloads() const override { return downloads_; }

 private:
  printing::DownloadSettings downloads_;
  asio::io_context io_{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::unique_ptr<api::PrintService> printService_;
  std::thread thread_;
};

}  // namespace tovra::console
