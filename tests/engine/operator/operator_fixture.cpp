/*
 * Runs the operator tests on one thread: posted coroutines wait in an io_context and move on when
 * runUntil or runFor turns it, so a test decides when anything happens. The print service lives on
 * the same loop, which therefore has to be turned again on destruction for the service to stop.
 * The other helpers build channel records and filter the calls the fake host received.
 */
#include "operator_fixture.hpp"

namespace tovra::testing {

TestLoop::TestLoop() : service_(std::make_unique<api::PrintService>(io_.get_executor())) {}

TestLoop::~TestLoop() {
  // The listener and its connections close on the loop that owns them.
  bool stopped = false;
  asio::co_spawn(io_, service_->stopServer(), [&stopped](std::exception_ptr) { stopped = true; });
  runUntil([&] { return stopped; });
}

void TestLoop::post(std::function<asio::awaitable<void>()> work, std::function<void()> done) {
  // `done` runs whether the work returned or threw; the exception is dropped, so the work has to
  // keep its own outcome.
  asio::co_spawn(io_, work(), [done = std::move(done)](std::exception_ptr) { done(); });
}

bool TestLoop::runUntil(const std::function<bool()>& ended, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // An io_context that ran out of work stays stopped, and would run nothing posted later, until
    // it is restarted.
    if (io_.stopped()) io_.restart();
    // The short slice brings control back to check the condition and the deadline even while
    // nothing is ready.
    io_.run_one_for(std::chrono::milliseconds(10));
  }
  return true;
}

void TestLoop::runFor(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  // The limit is twice the duration so that the condition ends the loop, not the limit.
  runUntil([&] { return std::chrono::steady_clock::now() >= deadline; }, duration * 2);
}

printing::ChannelMap printerRecord(const std::string& name, bool isDefault) {
  return {{"name", name}, {"isDefault", isDefault}, {"paperWidth", 101.6}, {"paperHeight", 152.4}};
}

printing::ChannelMap paperSize(printing::ChannelValue name, printing::ChannelValue width,
                               printing::ChannelValue height) {
  printing::ChannelMap record;
  if (!name.isAbsent()) record.set("name", std::move(name));
  if (!width.isAbsent()) record.set("width", std::move(width));
  if (!height.isAbsent()) record.set("height", std::move(height));
  return record;
}

printing::ChannelValue listOf(const printing::Records& records) {
  return printing::ChannelList(records.begin(), records.end());
}

OperatorTest::OperatorTest() = default;

void OperatorTest::fetch(const printing::Records& records) {
  host_->answer("printerlist", listOf(records));
  bool ended = false;
  app_.fetchPrinters([&] { ended = true; });
  ASSERT_TRUE(loop_.runUntil([&] { return ended; }));
}

std::vector<FakePrintingHost::Call> OperatorTest::callsOf(const std::string& method) const {
  std::vector<FakePrintingHost::Call> found;
  for (const auto& call : host_->calls())
    if (call.method == method) found.push_back(call);
  return found;
}

}  // namespace tovra::testing
