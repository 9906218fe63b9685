// The operator layer's ServiceLoop for a view that itself runs on the service loop, as the web
// console does: work is spawned on the loop and its callback runs there when it has ended.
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
  api::PrintService& printService() override { return printService_; }
  printing::DownloadSettings downloads() const override { return downloads_; }

 private:
  asio::any_io_executor executor_;
  api::PrintService& printService_;
  printing::DownloadSettings downloads_;
};

}  // namespace tovra::web
