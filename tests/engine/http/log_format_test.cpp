#include "engine/http/log_format.hpp"

#include <gtest/gtest.h>

#include "engine/http/request_logger.hpp"
#include "support/console_capture.hpp"
#include "support/run_coroutine.hpp"
#include "support/utc_time_zone.hpp"

namespace tovra::http {
namespace {

using namespace std::chrono;

// 2026-03-04 05:06:07 UTC; the tests pin the zone so that local time is predictable.
const system_clock::time_point kBase = system_clock::time_point(seconds(1772600767));

class LogFormatTest : public ::testing::Test {
 protected:
  testing::UtcTimeZone utc_;
};

TEST_F(LogFormatTest, RequestLogLinePadsElapsedAndMethod) {
  EXPECT_EQ(requestLogLine(kBase, microseconds(3512), "GET", 200, "/status"),
            "2026-03-04T05:06:07.000  0:00:00.003512 GET     [200] /status");
  EXPECT_EQ(requestLogLine(kBase + microseconds(1), microseconds(1), "OPTIONS", 200, "/x?a=1"),
            "2026-03-04T05:06:07.000001  0:00:00.000001 OPTIONS [200] /x?a=1");
  EXPECT_EQ(requestLogLine(kBase, hours(10), "PROPFIND", 404, "/"),
            "2026-03-04T05:06:07.000 10:00:00.000000 PROPFIND [404] /");
}

// The user info of a URL in the query never reaches a log, however it is written; the rest of the
// target stays as it came.
TEST_F(LogFormatTest, UserInfoOfURLsInTheQueryIsHidden) {
  const std::pair<std::string, std::string> cases[] = {
      {"/v1/print/url?url=http%3A%2F%2Fuser%3Apass%40host%2Fa.png&printer=P",
       "/v1/print/url?url=http%3A%2F%2F***%40host%2Fa.png&printer=P"},
      {"/v1/print/url?url=https://u:p@h.example:8443/x?y=1&printer=P",
       "/v1/print/url?url=https://***@h.example:8443/x?y=1&printer=P"},
      {"/x?url=http%3a%2f%2fuser%3apass%40h%2f", "/x?url=http%3a%2f%2f***%40h%2f"},
      {"/x?url=http%3A//a%26b:c%40d@h", "/x?url=http%3A//***@h"},
      {"/x?url=http://a@b@host/", "/x?url=http://***@host/"},
      {"/x?a=http://u@h1/&b=ftp%3A%2F%2Fv%3Aw%40h2", "/x?a=http://***@h1/&b=ftp%3A%2F%2F***%40h2"},
      // No user info: an "@" after the host, in another parameter, or in the path.
      {"/x?url=http%3A%2F%2Fhost%2Fa%40b", "/x?url=http%3A%2F%2Fhost%2Fa%40b"},
      {"/x?url=http://host&mail=a@b", "/x?url=http://host&mail=a@b"},
      {"/x?url=http://host?u=a@b#c@d", "/x?url=http://host?u=a@b#c@d"},
      {"/u:p@h/http://u:p@h", "/u:p@h/http://u:p@h"},
      {"/x?a=%3A%2F%2F%40&b=%", "/x?a=%3A%2F%2F***%40&b=%"},
  };
  for (const auto& [target, logged] : cases) {
    EXPECT_EQ(loggedTarget(target), logged) << target;
    EXPECT_EQ(requestLogLine(kBase, microseconds(1), "GET", 200, target),
              "2026-03-04T05:06:07.000  0:00:00.000001 GET     [200] " + logged);
  }
  EXPECT_EQ(requestErrorEntry(kBase, microseconds(1), "GET", "/x?u=http://a:b@h", "boom"),
            "[ERROR] 2026-03-04 05:06:07.000\t0:00:00.000001\tGET\t/x?u=http://***@h\nboom\n(no "
            "stack trace)");
}

// A long target is cut at 2 KiB, before a character rather than inside one, and ends in "…".
TEST_F(LogFormatTest, ALongTargetIsCut) {
  const std::string ellipsis = "\xe2\x80\xa6";
  const std::string exact = "/x?q=" + std::string(loggedTargetBytes - 5, 'a');
  EXPECT_EQ(loggedTarget(exact), exact);
  const std::string query = "/x?q=" + std::string(60000, 'a');
  EXPECT_EQ(loggedTarget(query), query.substr(0, loggedTargetBytes) + ellipsis);
  const std::string path = std::string(loggedTargetBytes - 1, '/') + "\xc3\xa9tiquette";
  EXPECT_EQ(loggedTarget(path), path.substr(0, loggedTargetBytes - 1) + ellipsis);
  const std::string line = requestLogLine(kBase, microseconds(1), "GET", 200, query);
  const std::size_t fields = requestLogLine(kBase, microseconds(1), "GET", 200, "").size();
  EXPECT_EQ(line.size(), fields + loggedTargetBytes + ellipsis.size()) << line.substr(0, 60);
}

TEST_F(LogFormatTest, RequestErrorEntry) {
  EXPECT_EQ(requestErrorEntry(kBase, microseconds(42), "POST", "/v1/print/raw?a=b", "boom"),
            "[ERROR] 2026-03-04 05:06:07.000\t0:00:00.000042\tPOST\t/v1/print/raw?a=b\nboom\n(no "
            "stack trace)");
}

// Text from a request or a failure never starts a line of its own: an entry keeps its layout.
TEST_F(LogFormatTest, OutsideTextCannotForgeLines) {
  const std::string forged = "/x?p=a\n2026-03-04T05:06:07.000  0:00:00.000001 GET     [200] /ok";
  EXPECT_EQ(
      requestErrorEntry(kBase, microseconds(1), "GET", forged, "bad\r\nthing\t\x1b[31m"),
      "[ERROR] 2026-03-04 05:06:07.000\t0:00:00.000001\tGET\t/x?p=a\\n2026-03-04T05:06:07.000 "
      " 0:00:00.000001 GET     [200] /ok\nbad\\r\\nthing\\t\\x1b[31m\n(no stack trace)");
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
