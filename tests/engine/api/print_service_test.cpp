#include "engine/api/print_service.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/console_capture.hpp"
#include "support/ports.hpp"
#include "support/raw_http.hpp"
#include "support/run_coroutine.hpp"

namespace tovra::api {
namespace {

using namespace std::chrono_literals;
using testing::requestText;

// Runs the service loop on its own thread, as the console and headless mode do.
class ServiceLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceSetup setup;
    setup.limits.headTimeout = 1s;
    setup.limits.idleTimeout = 1s;
    service_ = std::make_unique<PrintService>(io_.get_executor(), std::move(setup));
    thread_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    testing::runOn(io_, service_->stopServer());
    work_.reset();
    io_.stop();
    thread_.join();
    service_.reset();
  }

  StartResult start(int port) { return testing::runOn(io_, service_->startServer(port)); }
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::unique_ptr<PrintService> service_;
  std::thread thread_;
  testing::ConsoleCapture console_;
};

bool accepts(unsigned short port) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
  return !ec;
}

TEST_F(ServiceLoop, RestartOnTheSamePortClosesTheOldServerFirst) {
  auto first = start(0);
  ASSERT_TRUE(first.listening) << first.text;
  const auto port = *service_->listeningPort();
  EXPECT_EQ(first.text, "Tovra SaaS Engine running on port " + std::to_string(port));
  auto again = start(port);
  EXPECT_TRUE(again.listening) << again.text;
  EXPECT_EQ(again.text, "Tovra SaaS Engine running on port " + std::to_string(port));
  EXPECT_EQ(testing::exchange(port, requestText("GET", "/status")).at(0).result_int(), 200);
}

TEST_F(ServiceLoop, QuickRestartsRunOneAfterAnotherAndLeaveOneListener) {
  ASSERT_TRUE(start(0).listening);
  const auto firstPort = *service_->listeningPort();
  // Find two free ports for the restarts.
  unsigned short ports[2];
  for (auto& port : ports)
    port = testing::closedPort();
  std::promise<StartResult> a;
  std::promise<StartResult> b;
  asio::post(io_, [&] {
    asio::co_spawn(io_, service_->startServer(ports[0]),
                   [&](std::exception_ptr, StartResult r) { a.set_value(r); });
    asio::co_spawn(io_, service_->startServer(ports[1]),
                   [&](std::exception_ptr, StartResult r) { b.set_value(r); });
  });
  auto ra = a.get_future().get();
  auto rb = b.get_future().get();
  EXPECT_TRUE(ra.listening) << ra.text;
  EXPECT_TRUE(rb.listening) << rb.text;
  EXPECT_EQ(rb.text, "Tovra SaaS Engine running on port " + std::to_string(ports[1]));
  EXPECT_EQ(*service_->listeningPort(), ports[1]);
  EXPECT_FALSE(accepts(firstPort));
  EXPECT_FALSE(accepts(ports[0]));
  EXPECT_TRUE(accepts(ports[1]));
}

TEST_F(ServiceLoop, BindFailuresAreReportedAsText) {
  asio::io_context io;
  // Another program's listener, without address reuse.
  asio::ip::tcp::acceptor taken(io, {asio::ip::tcp::v4(), 0}, false);
  const auto port = taken.local_endpoint().port();
  auto result = start(port);
  EXPECT_FALSE(result.listening);
  const boost::system::error_code inUse = asio::error::address_in_use;
  EXPECT_EQ(result.text, "Error: Port " + std::to_string(port) + " is already in use (" +
                             inUse.message() + ").");
  EXPECT_FALSE(service_->listeningPort());

  auto outOfRange = start(70000);
  EXPECT_FALSE(outOfRange.listening);
  EXPECT_TRUE(outOfRange.text.starts_with("Error starting SaaS engine: ")) << outOfRange.text;
  EXPECT_TRUE(console_.out().empty());
  EXPECT_TRUE(console_.err().empty());
}

// Nobody else can listen on the agent's port, not even with address reuse (which on Windows
// would otherwise let a second program take over its connections).
TEST_F(ServiceLoop, TheListeningPortCannotBeSharedWithAnotherListener) {
  ASSERT_TRUE(start(0).listening);
  const auto port = *service_->listeningPort();
  for (const auto* address : {"0.0.0.0", "127.0.0.1"}) {
    SCOPED_TRACE(address);
    asio::io_context io;
    asio::ip::tcp::acceptor other(io);
    other.open(asio::ip::tcp::v4());
    other.set_option(asio::socket_base::reuse_address(true));
    boost::system::error_code ec;
    other.bind({asio::ip::make_address(address), port}, ec);
    if (!ec) other.listen(asio::socket_base::max_listen_connections, ec);
    EXPECT_TRUE(ec) << "a second listener took port " << port;
  }
  EXPECT_EQ(testing::exchange(port, requestText("GET", "/status")).at(0).result_int(), 200);
}

TEST_F(ServiceLoop, StalledClientsAreCutOffWithoutHoldingUpOthers) {
  ASSERT_TRUE(start(0).listening);
  const auto port = *service_->listeningPort();
  asio::io_context io;
  asio::ip::tcp::socket stalled(io);
  stalled.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(stalled, asio::buffer(std::string("GET /status HTTP/1.1\r\nHost: x\r\n")));

  // Another client is served while the first one dawdles.
  EXPECT_EQ(testing::exchange(port, requestText("GET", "/status")).at(0).result_int(), 200);

  // The unfinished head runs into its deadline and the connection is closed.
  char byte;
  boost::system::error_code ec;
  const auto before = std::chrono::steady_clock::now();
  stalled.read_some(asio::buffer(&byte, 1), ec);
  EXPECT_EQ(ec, asio::error::eof);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
}

TEST_F(ServiceLoop, IdleKeepAliveConnectionIsClosed) {
  ASSERT_TRUE(start(0).listening);
  const auto port = *service_->listeningPort();
  std::string received = testing::exchangeRaw(port, requestText("GET", "/status"), 10s);
  EXPECT_TRUE(received.starts_with("HTTP/1.1 200 OK\r\n")) << received;
  EXPECT_TRUE(received.ends_with("\"version\":\"1.0.0\"}")) << received;
}

// The connection's deadlines cover reading and writing only: a handler may take longer than every
// limit (a slow account server, a large print) and still answer on the same connection, while a
// body that stops arriving is cut off.
TEST_F(ServiceLoop, DeadlinesCoverTheSocketButNotTheHandler) {
  ServiceSetup setup;
  setup.limits.headTimeout = 1s;
  setup.limits.idleTimeout = 1s;
  setup.limits.transferTimeout = 1s;
  setup.addRoutes = [](http::Router& router) {
    router.add("POST", "/slow", [](http::Request& request) -> asio::awaitable<http::Answer> {
      const std::string body = co_await request.readText();
      asio::steady_timer wait(co_await asio::this_coro::executor, 2500ms);
      co_await wait.async_wait(asio::use_awaitable);
      co_return http::Answer::text(200, body);
    });
  };
  service_ = std::make_unique<PrintService>(io_.get_executor(), std::move(setup));
  ASSERT_TRUE(start(0).listening);
  const auto port = *service_->listeningPort();

  const auto answers = testing::exchange(
      port, requestText("POST", "/slow", "", "done") + requestText("POST", "/slow", "", "again"),
      2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].body(), "done");
  EXPECT_EQ(answers[1].body(), "again");

  testing::RawConnection stalled(port);
  ASSERT_TRUE(stalled.send("POST /slow HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nhalf"));
  EXPECT_EQ(stalled.readToClose(8s), "");
  EXPECT_TRUE(stalled.closedByServer());
}

}  // namespace
}  // namespace tovra::api
