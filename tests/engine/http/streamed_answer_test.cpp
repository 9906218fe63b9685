// Answers whose body a stream writes while it is sent: their framing, and the connection's
// deadlines and the server's stop reaching a stream that waits.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/http/server.hpp"
#include "support/raw_http.hpp"

namespace tovra::http {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;

// Sets its flag when destroyed: the stream's frame has ended.
struct EndMark {
  std::shared_ptr<std::atomic<bool>> ended;
  ~EndMark() { *ended = true; }
};

class StreamedAnswers : public ::testing::Test {
 protected:
  // The stream's frame ends on the loop, just after the socket closes.
  bool streamEnded() {
    for (int i = 0; i < 100 && !*ended_; ++i)
      std::this_thread::sleep_for(10ms);
    return *ended_;
  }

  void SetUp() override {
    ServerLimits limits;
    limits.transferTimeout = 1s;
    limits.idleTimeout = 1s;
    server_ = std::make_shared<Server>(
        io_.get_executor(), "127.0.0.1", 0,
        [this](Request& request) -> asio::awaitable<Answer> {
          Answer answer = Answer::text(200, "", "application/x-ndjson");
          answer.stream = [this, waits = request.path() ==
                                         "/waits"](BodyWriter& out) -> asio::awaitable<void> {
            EndMark mark{ended_};
            if (!co_await out.write("one\n")) co_return;
            if (waits) {
              SteadyTimer forever(co_await asio::this_coro::executor,
                                  SteadyTimer::time_point::max());
              co_await forever.async_wait();
            }
            co_await out.write("");
            co_await out.write("two, longer than ten\n");
          };
          co_return answer;
        },
        limits);
    server_->start();
    thread_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    asio::post(io_, [this] { server_->stop(); });
    work_.reset();
    thread_.join();
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::shared_ptr<Server> server_;
  std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

TEST_F(StreamedAnswers, AreSentChunkedAndKeepTheConnection) {
  const std::string request = "GET /done HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string received =
      testing::exchangeRaw(server_->port(), request +
                                                "GET /done HTTP/1.1\r\nHost: x\r\n"
                                                "Connection: close\r\n\r\n");
  const std::string body = "4\r\none\n\r\n15\r\ntwo, longer than ten\n\r\n0\r\n\r\n";
  const auto first = received.find("\r\n\r\n");
  ASSERT_NE(first, std::string::npos) << received;
  const std::string head = received.substr(0, first);
  EXPECT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
  EXPECT_EQ(received.substr(first + 4, body.size()), body);
  // The second answer follows on the same connection, whole.
  EXPECT_TRUE(received.ends_with(body)) << received;
  EXPECT_EQ(received.find("HTTP/1.1 200", first), received.find(body) + body.size());

  // HTTP/1.0 has no chunks: the body as it is, ended by the connection's end.
  const std::string old = testing::exchangeRaw(server_->port(), "GET /done HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(old.ends_with("\r\n\r\none\ntwo, longer than ten\n")) << old;
  EXPECT_NE(old.find("Connection: close"), std::string::npos) << old;
}

TEST_F(StreamedAnswers, AWaitingStreamEndsAtTheDeadlineAndAtTheStop) {
  {
    RawConnection client(server_->port());
    ASSERT_TRUE(client.send("GET /waits HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(client.readUntil("one\n\r\n").ends_with("4\r\none\n\r\n"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.readToClose(5s), "");
    EXPECT_TRUE(client.closedByServer());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_TRUE(streamEnded());
  }

  *ended_ = false;
  RawConnection client(server_->port());
  ASSERT_TRUE(client.send("GET /waits HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_TRUE(client.readUntil("one\n\r\n").ends_with("4\r\none\n\r\n"));
  asio::post(io_, [this] { server_->stop(); });
  EXPECT_EQ(client.readToClose(500ms), "");
  EXPECT_TRUE(client.closedByServer());
  EXPECT_TRUE(streamEnded());
}

}  // namespace
}  // namespace tovra::http
