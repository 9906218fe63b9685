// What the operator layer's tests share: a service loop on the test's own thread (as a view that
// runs on the service loop has it), the print service on it, and a scripted printing host.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/print_service.hpp"
#include "engine/operator/app_state.hpp"
#include "engine/operator/service_loop.hpp"
#include "support/fake_printing_host.hpp"

namespace tovra::testing {

// The service loop and the caller's thread in one: posted work runs when the test turns the loop
// (runUntil), and its callback right after it, on the same thread.
class TestLoop final : public operator_::ServiceLoop {
 public:
  TestLoop();
  ~TestLoop() override;

  void post(std::function<asio::awaitable<void>()> work, std::function<void()> done) override;
  void toStateThread(std::function<void()> task) override { task(); }
  api::PrintService& printService() override { return *service_; }
  printing::DownloadSettings downloads() const override { return {}; }

  // Runs the loop until `ended` holds (true), or for `limit` (false).
  bool runUntil(const std::function<bool()>& ended,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Runs the loop for `duration`, whatever happens.
  void runFor(std::chrono::milliseconds duration);

 private:
  asio::io_context io_;
  std::unique_ptr<api::PrintService> service_;
};

// Printer and paper size records.
printing::ChannelMap printerRecord(const std::string& name, bool isDefault = false);
printing::ChannelMap paperSize(printing::ChannelValue name, printing::ChannelValue width,
                               printing::ChannelValue height);

// The list the host answers to "printerlist": a list of the records.
printing::ChannelValue listOf(const printing::Records& records);

// An app state on a test loop, with a scripted host installed as the printing channel.
class OperatorTest : public ::testing::Test {
 protected:
  OperatorTest();

  // Answers "printerlist" with `records` and fetches them, waiting until the fetch has ended.
  void fetch(const printing::Records& records);
  // The calls the host received of `method`.
  std::vector<FakePrintingHost::Call> callsOf(const std::string& method) const;

  std::shared_ptr<FakePrintingHost> host_ = std::make_shared<FakePrintingHost>();
  InstalledChannel installed_{host_};
  TestLoop loop_;
  operator_::AppState app_{loop_};
};

}  // namespace tovra::testing
