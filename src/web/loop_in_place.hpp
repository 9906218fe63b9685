// The operator layer's ServiceLoop for a state that lives on the service loop itself, as the web
// console's does when the agent has no window: work is spawned on the loop and its callback runs
// there when it has ended; the state's thread is the loop's.
#pragma once

#include "engine/operator/service_loop.hpp"

namespace tovra::web {

class LoopInPlace : public operator_::ServiceLoop {
 public:
  LoopInPlace(asio::any_io_executor executor, api::PrintService& printService,
              printing::DownloadSettings downloads)
      : executor_(std::move(executor)),
        printService_(printService),
        downloads_(std::move(downloads)) {}

  void post(std::function<asio::awaitable<void>()> work, std::function<void()> done) override {
    asio::co_spawn(executor_, std::move(work), [done = std::move(done)](std::exception_ptr) {
      if (done) done();
    });
  }
  void toStateThread(std::function<void()> task) override {
    asio::dispatch(executor_, std::move(task));
  }
  api::PrintService& printService() override { return printService_; }
  printing::DownloadSettings downloads() const override { return downloads_; }

 private:
  asio::any_io_executor executor_;
  api::PrintService& printService_;
  printing::DownloadSettings downloads_;
};

}  // namespace tovra::web
