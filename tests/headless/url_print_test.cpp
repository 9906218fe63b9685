// Downloads for /v1/print/url as a client meets them: `tovra --headless` with a local account
// server, name lookups made slow by a preloaded getaddrinfo shim, and the download size setting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/net/connectivity.hpp"
#include "support/download_server.hpp"
#include "support/headless.hpp"
#include "support/raw_http.hpp"
#include "support/run_coroutine.hpp"

namespace tovra::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::EndsWith;
using Clock = std::chrono::steady_clock;

// Descriptors the process has open.
std::size_t openDescriptors(pid_t pid) {
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  return std::distance(std::filesystem::directory_iterator(fds), {});
}

std::string printUrlRequest(Headless& service, const std::string& imageUrl,
                            const std::string& extraHeaders = "") {
  std::string encoded;
  for (char c : imageUrl) {
    if (c == ':' || c == '/')
      encoded += c == ':' ? "%3A" : "%2F";
    else
      encoded += c;
  }
  return requestText("GET", "/v1/print/url?url=" + encoded + "&printer=X",
                     service.keyHeader() + extraHeaders);
}

bool machineOnline() {
  return net::connectivity::online(runCoroutine(net::connectivity::systemQuery()()));
}

TEST(UrlPrint, ASlowDownloadHostHoldsUpNoKeyCheck) {
  if (!machineOnline()) GTEST_SKIP() << "no network interface is up: every key is refused offline";
  Headless service(
      {}, {{"LD_PRELOAD", TOVRA_LOOKUP_SHIM}, {"LOOKUP_SHIM_SLOW", "slow-images.test:8000"}});
  ASSERT_NE(service.port(), 0) << service.statusLine() << service.process().errText();

  // A print whose image host takes 8 s to look up: its key is confirmed, then its download waits.
  asio::io_context io;
  asio::ip::tcp::socket pending(io);
  pending.connect({asio::ip::make_address("127.0.0.1"), service.port()});
  asio::write(pending,
              asio::buffer(requestText(
                  "GET", "/v1/print/url?url=http%3A%2F%2Fslow-images.test%2Fa.png&printer=X",
                  service.keyHeader())));
  ASSERT_NE(service.process().waitForLine(
                [](const std::string& line) { return line == "api key status true"; }, 10s),
            "");
  std::this_thread::sleep_for(200ms);

  // Meanwhile other keys are confirmed at once.
  const auto started = Clock::now();
  const auto answers = exchange(service.port(), requestText("GET", "/status", service.keyHeader()));
  const auto took = Clock::now() - started;
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result_int(), 200) << answers[0].body();
  EXPECT_LT(took, 3s);
}

TEST(UrlPrint, TheDownloadLimitIsReadAtStart) {
  const std::string image(3 * 1024 * 1024 / 2, 'x');
  DownloadServer images([&](std::string_view) { return ServedAnswer{200, {}, image}; });
  auto printUrl = [&](Headless& service) {
    const auto answers = exchange(
        service.port(), requestText("GET",
                                    "/v1/print/url?url=http%3A%2F%2F127.0.0.1%3A" +
                                        std::to_string(images.port()) + "%2Fa.png&printer=X",
                                    service.keyHeader()));
    return answers.empty() ? std::string() : answers[0].body();
  };

  {
    Headless service({}, {{"TOVRA_MAX_DOWNLOAD_MB", "1"}});
    ASSERT_NE(service.port(), 0) << service.statusLine() << service.process().errText();
    EXPECT_EQ(
        printUrl(service),
        R"x({"status":"error","message":"Download is larger than the limit of 1 MB (TOVRA_MAX_DOWNLOAD_MB)"})x");
    EXPECT_EQ(service.process().errText(), "");
  }
  {
    // A value that is not a number of MB: one warning naming the variable, then the default.
    Headless service({}, {{"TOVRA_MAX_DOWNLOAD_MB", "1GB"}});
    ASSERT_NE(service.port(), 0) << service.statusLine() << service.process().errText();
    const std::string err = service.process().errText();
    EXPECT_TRUE(err.starts_with("WARNING - TOVRA_MAX_DOWNLOAD_MB ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find("1GB"), std::string::npos) << "the value was written out";
    EXPECT_EQ(printUrl(service).find("limit"), std::string::npos);
  }
}

// A trailer field over 64 KiB once threw out of the download into the service loop: the request
// was never answered and both its connections stayed open.
TEST(UrlPrint, AHostileDownloadEndsAsItsPrintResultAndLeavesNoConnection) {
  DownloadServer hostile([](std::string_view) {
    return rawAnswer(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nPNG!\r\n0\r\nX-Long: " +
        std::string(70 * 1024, 't') + "\r\n\r\n");
  });
  Headless service;
  ASSERT_NE(service.port(), 0) << service.statusLine() << service.process().errText();
  // A keyed request first, so that the connection the service keeps to the account server is
  // among the descriptors it holds before the downloads.
  exchangeRaw(service.port(),
              requestText("GET", "/status", service.keyHeader() + "Connection: close\r\n"), 20s);
  const auto before = openDescriptors(service.process().pid());
  for (int i = 0; i < 3; ++i) {
    // Asking to close: the connection ends with the answer, and a request never answered shows
    // as the time-out's empty text instead of holding up the test.
    const auto answer = exchangeRaw(
        service.port(),
        printUrlRequest(service, hostile.url("/a.png", "127.0.0.1"), "Connection: close\r\n"), 20s);
    EXPECT_THAT(answer, EndsWith(R"({"status":"error","message":"Download from 127.0.0.1 failed )"
                                 R"(while reading the answer: a chunk line or the trailer is )"
                                 R"(longer than 16 KiB"})"));
  }
  // The service closes its side of each connection once it sees the client's close.
  for (int wait = 0; wait < 100 && openDescriptors(service.process().pid()) > before; ++wait)
    std::this_thread::sleep_for(50ms);
  EXPECT_LE(openDescriptors(service.process().pid()), before);
}

TEST(UrlPrint, LocalHostsAreTurnedOffAtStart) {
  DownloadServer images([](std::string_view) { return ServedAnswer{200, {}, "PNG!"}; });
  Headless service({}, {{"TOVRA_DOWNLOAD_LOCAL", "off"}});
  ASSERT_NE(service.port(), 0) << service.statusLine() << service.process().errText();
  const auto answers =
      exchange(service.port(), printUrlRequest(service, images.url("/a.png", "127.0.0.1")));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(
      answers[0].body(),
      R"x({"status":"error","message":"Download from 127.0.0.1 refused: 127.0.0.1 is on this )x"
      R"x(machine or a private network (TOVRA_DOWNLOAD_LOCAL is off)"})x");
  EXPECT_EQ(images.requests(), 0u);
  EXPECT_EQ(service.process().errText(), "");
}

}  // namespace
}  // namespace tovra::testing
