#include "engine/http/log_format.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/http/request_logger.hpp"
#include "support/console_capture.hpp"
#include "support/run_coroutine.hpp"

namespace tovra::http {
namespace {

using namespace std::chrono;

// 2026-03-04 05:06:07 UTC; the tests pin the zone so that local time is predictable.
const system_clock::time_point kBase = system_clock::time_point(seconds(1772600767));

class LogFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (savedTz_)
      setenv("TZ", savedTz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> savedTz_;
};

TEST_F(LogFormatTest, LocalTimeShowsMicrosecondsOnlyWhenNotZero) {
  EXPECT_EQ(localTimeText(kBase, 'T'), "2026-03-04T05:06:07.000");
  EXPECT_EQ(localTimeText(kBase + milliseconds(120), 'T'), "2026-03-04T05:06:07.120");
  EXPECT_EQ(localTimeText(kBase + microseconds(120'005), ' '), "2026-03-04 05:06:07.120005");
}

TEST_F(LogFormatTest, ElapsedTime) {
  EXPECT_EQ(elapsedText(microseconds(3512)), "0:00:00.003512");
  EXPECT_EQ(elapsedText(hours(12) + minutes(3) + seconds(4) + microseconds(5)), "12:03:04.000005");
  EXPECT_EQ(elapsedText(microseconds(0)), "0:00:00.000000");
}

TEST_F(LogFormatTest, RequestLogLinePadsElapsedAndMethod) {
  EXPECT_EQ(requestLogLine(kBase, microseconds(3512), "GET", 200, "/status"),
            "2026-03-04T05:06:07.000  0:00:00.003512 GET     [200] /status");
  EXPECT_EQ(requestLogLine(kBase + microseconds(1), microseconds(1), "OPTIONS", 200, "/x?a=1"),
            "2026-03-04T05:06:07.000001  0:00:00.000001 OPTIONS [200] /x?a=1");
  EXPECT_EQ(requestLogLine(kBase, hours(10), "PROPFIND", 404, "/"),
            "2026-03-04T05:06:07.000 10:00:00.000000 PROPFIND [404] /");
}

TEST_F(LogFormatTest, ErrorEntries) {
  EXPECT_EQ(requestErrorEntry(kBase, microseconds(42), "POST", "/v1/print/raw?a=b", "boom"),
            "[ERROR] 2026-03-04 05:06:07.000\t0:00:00.000042\tPOST\t/v1/print/raw?a=b\nboom\n(no "
            "stack trace)");
  EXPECT_EQ(errorEntry(kBase + milliseconds(5), {"Error parsing request.", "bad"}),
            "ERROR - 2026-03-04 05:06:07.005\nError parsing request.\nbad");
}

// Text from a request or a failure never starts a line of its own: an entry keeps its layout.
TEST_F(LogFormatTest, OutsideTextCannotForgeLines) {
  const std::string forged = "/x?p=a\n2026-03-04T05:06:07.000  0:00:00.000001 GET     [200] /ok";
  EXPECT_EQ(
      requestErrorEntry(kBase, microseconds(1), "GET", forged, "bad\r\nthing\t\x1b[31m"),
      "[ERROR] 2026-03-04 05:06:07.000\t0:00:00.000001\tGET\t/x?p=a\\n2026-03-04T05:06:07.000 "
      " 0:00:00.000001 GET     [200] /ok\nbad\\r\\nthing\\t\\x1b[31m\n(no stack trace)");
  EXPECT_EQ(errorEntry(kBase, {"GET /a\nb", "Error thrown by handler.", "x\x7f"}),
            "ERROR - 2026-03-04 05:06:07.000\nGET /a\\nb\nError thrown by handler.\nx\\x7f");
}

TEST_F(LogFormatTest, LoggerWritesOneLinePerAnswerAndAnEntryPerFailure) {
  testing::ConsoleCapture console;
  auto monotonic = steady_clock::time_point{};
  Clock clock{[] { return kBase; },
              [&] {
                auto now = monotonic;
                monotonic += microseconds(3512);
                return now;
              }};
  Handler ok = requestLogger(clock)(
      [](Request&) -> asio::awaitable<Answer> { co_return Answer::text(201, "x"); });
  Handler failing = requestLogger(clock)([](Request&) -> asio::awaitable<Answer> {
    throw std::runtime_error("kaput");
    co_return Answer{};
  });
  bool rethrown = false;
  testing::runCoroutine([&]() -> asio::awaitable<void> {
    auto a = Request::fromTarget("Get", "/a?b=c", {});
    co_await ok(a);
    auto b = Request::fromTarget("POST", "/b", {});
    try {
      co_await failing(b);
    } catch (const std::runtime_error&) {
      rethrown = true;
    }
  }());
  // One line per answer, and the failure's entry with its own line breaks.
  EXPECT_EQ(console.outText(),
            "2026-03-04T05:06:07.000  0:00:00.003512 Get     [201] /a?b=c\n"
            "[ERROR] 2026-03-04 05:06:07.000\t0:00:00.003512\tPOST\t/b\nkaput\n(no stack trace)\n");
  EXPECT_TRUE(rethrown);
}

}  // namespace
}  // namespace tovra::http
