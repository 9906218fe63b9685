// A chunked body's trailer that the framing bound lets through but whose field the parser cannot
// keep: the request is refused and its connection ends, however the trailer's bytes arrived.
#include <gtest/gtest.h>

#include <thread>

#include "engine/http/server.hpp"
#include "support/raw_http.hpp"

namespace tovra::http {
namespace {

TEST(BodyTrailer, AFieldTooLargeToKeepIsRefusedAndEndsTheConnection) {
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  ServerLimits limits;
  // A bound above the field's size: the whole trailer reaches the parser, in one piece or many.
  limits.chunkFramingLimit = 256 * 1024;
  auto server = std::make_shared<Server>(
      io.get_executor(), "127.0.0.1", 0,
      [](Request& request) -> asio::awaitable<Answer> {
        co_return Answer::text(200, co_await request.readText());
      },
      limits);
  server->start();
  std::thread loop([&io] { io.run(); });

  const std::string request =
      "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\nX-Big: " +
      std::string(70'000, 'b') + "\r\n\r\nGET /next HTTP/1.1\r\nHost: x\r\n\r\n";
  const auto answers = testing::exchange(server->port(), request, 2);

  asio::post(io, [&server] { server->stop(); });
  work.reset();
  loop.join();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result_int(), 400);
  EXPECT_EQ(answers[0].body(), "Bad Request");
  EXPECT_FALSE(answers[0].keep_alive());
}

}  // namespace
}  // namespace tovra::http
