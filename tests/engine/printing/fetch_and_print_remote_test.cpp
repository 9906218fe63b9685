#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/codec/json.hpp"
#include "engine/net/https_client.hpp"
#include "engine/printing/download_client.hpp"
#include "engine/printing/printer.hpp"
#include "support/console_capture.hpp"
#include "support/download_server.hpp"
#include "support/fake_printing_host.hpp"
#include "support/ports.hpp"
#include "support/run_coroutine.hpp"

namespace tovra::printing {
namespace {

using testing::DownloadCertificates;
using testing::DownloadServer;
using testing::FakePrintingHost;
using ::testing::HasSubstr;
using testing::InstalledChannel;
using ::testing::Not;
using testing::runCoroutine;
using testing::ServedAnswer;
using ::testing::StartsWith;

const std::string kImage = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

// Serves the image at "/" and "/img/...", and a redirect chain "/r/N" that reaches the image after
// N hops, alternating relative and absolute-path locations.
ServedAnswer route(std::string_view target) {
  if (target.starts_with("/img/") || target == "/" || target.starts_with("/?"))
    return {200, {{"Content-Type", "image/png"}}, kImage};
  if (target.starts_with("/r/")) {
    int left = std::stoi(std::string(target.substr(3)));
    if (left == 0) return {200, {}, kImage};
    auto next = std::to_string(left - 1);
    return {302, {{"Location", left % 2 ? next : "/r/" + next}}, "moved"};
  }
  if (target == "/created") return {201, {}, kImage};
  if (target == "/no-location") return {302, {}, ""};
  if (target == "/stall") return {200, {}, {}, true};
  return {404, {}, "not here"};
}

class FetchAndPrintRemoteTest : public ::testing::Test {
 protected:
  FetchAndPrintRemoteTest() {
    host->answer("printDocument", ChannelMap{{"status", "success"}, {"message", "printed"}});
    boost::system::error_code ec;
    settings.tls = net::https::clientContext(DownloadCertificates::get().caFile, ec);
    EXPECT_FALSE(ec) << ec.message();
  }

  std::string fetch(const std::string& url) {
    return json::encode(toJson(
        runCoroutine(Printer().fetchAndPrintRemote(url, "Zebra", 101.6, 152.4, 3, settings))));
  }
  // Callers assert first that a print call was made.
  std::string printedJobName() const {
    return *host->calls().back().args.get<ChannelMap>()->find("jobName")->get<std::string>();
  }

  std::shared_ptr<FakePrintingHost> host = std::make_shared<FakePrintingHost>();
  InstalledChannel installed{host};
  DownloadServer plain{route};
  DownloadServer secure{route, &DownloadCertificates::get()};
  // The defaults, with the test servers' CA trusted.
  DownloadSettings settings;
};

TEST_F(FetchAndPrintRemoteTest, ADownloadedImageIsPrintedWithTheCallersValues) {
  for (const auto* server : {&plain, &secure}) {
    const auto before = host->calls().size();
    EXPECT_EQ(fetch(server->url("/img/a.png")), R"({"status":"success","message":"printed"})");
    ASSERT_EQ(host->calls().size(), before + 1);
    EXPECT_EQ(*host->calls().back().args.get<ChannelMap>(),
              ChannelMap({{"printerName", "Zebra"},
                          {"imageBytes", Bytes(kImage.begin(), kImage.end())},
                          {"width", 101.6},
                          {"height", 152.4},
                          {"copies", 3},
                          {"jobName", "Remote Print: a.png"}}));
  }
}

TEST_F(FetchAndPrintRemoteTest, TheJobNameIsTheFileNameOfThePath) {
  const std::pair<std::string, std::string> cases[] = {
      {"/img/a.png?x=1", "Remote Print: a.png"},
      {"/img/a.png?X-Amz-Signature=0f3e&key=a/b.png", "Remote Print: a.png"},
      {"/img/b.png#top", "Remote Print: b.png"},
      {"/img/my%20label.png", "Remote Print: my%20label.png"},
      {"/img/dir/", "Remote Print: dir"},
      {"/?sig=abc", "Remote Print: localhost"},
      {"", "Remote Print: localhost"},
      // The file name of a long signed URL: the job name is cut to 255 bytes and still prints.
      {"/img/" + std::string(2000, 'n') + ".png?sig=" + std::string(4000, 's'),
       "Remote Print: " + std::string(241, 'n')},
  };
  for (const auto& [target, jobName] : cases) {
    const auto before = host->calls().size();
    EXPECT_EQ(fetch(plain.url(target)), R"({"status":"success","message":"printed"})") << target;
    ASSERT_EQ(host->calls().size(), before + 1) << target;
    EXPECT_EQ(printedJobName(), jobName) << target;
  }
}

TEST_F(FetchAndPrintRemoteTest, RedirectsAreFollowedUpToFive) {
  for (const auto* server : {&plain, &secure}) {
    const auto before = host->calls().size();
    EXPECT_EQ(fetch(server->url("/r/5")), R"({"status":"success","message":"printed"})");
    ASSERT_EQ(host->calls().size(), before + 1);
    EXPECT_EQ(printedJobName(), "Remote Print: 5");
    auto calls = host->calls().size();
    EXPECT_THAT(fetch(server->url("/r/6")), HasSubstr("Redirect limit exceeded"));
    EXPECT_EQ(host->calls().size(), calls);
  }
}

TEST_F(FetchAndPrintRemoteTest, AnswersOtherThan200AreNotPrinted) {
  const std::pair<std::string, std::string> cases[] = {
      {"/missing.png", R"({"status":"error","message":"Failed to download image: 404"})"},
      {"/created", R"({"status":"error","message":"Failed to download image: 201"})"},
      {"/no-location", R"({"status":"error","message":"Failed to download image: 302"})"},
  };
  for (const auto& [target, answer] : cases)
    EXPECT_EQ(fetch(plain.url(target)), answer) << target;
  EXPECT_TRUE(host->calls().empty());
}

TEST_F(FetchAndPrintRemoteTest, FailuresBecomeErrorMapsThatNameThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"not a url", "Invalid URL"},
      {"ftp://localhost/a.png", "Unsupported scheme"},
      {"http://127.0.0.1:" + std::to_string(testing::closedPort()) + "/a.png",
       "Connection refused"},
      // Signed by the test CA, but for "localhost" only.
      {secure.url("/img/a.png", "127.0.0.1"), "certificate verify failed"},
  };
  for (const auto& [url, text] : cases) {
    auto answer = fetch(url);
    EXPECT_THAT(answer, StartsWith(R"({"status":"error","message":")")) << url;
    EXPECT_THAT(answer, HasSubstr(text)) << url;
  }
  EXPECT_TRUE(host->calls().empty());
}

TEST_F(FetchAndPrintRemoteTest, ACertificateFromAnUntrustedIssuerIsRefused) {
  settings.tls = nullptr;  // the test CA is no longer trusted
  EXPECT_THAT(fetch(secure.url("/img/a.png")), HasSubstr("certificate verify failed"));
  EXPECT_TRUE(host->calls().empty());
}

TEST_F(FetchAndPrintRemoteTest, PrintFailuresBecomeErrorMaps) {
  host->answer("printDocument", ChannelList{});
  EXPECT_THAT(fetch(plain.url("/img/a.png")), HasSubstr("Unexpected answer"));
  auto bare = std::make_shared<FakePrintingHost>();
  InstalledChannel noHandler(bare);
  EXPECT_THAT(fetch(plain.url("/img/a.png")),
              HasSubstr("No implementation found for method printDocument"));
}

TEST_F(FetchAndPrintRemoteTest, ADownloadThatDoesNotFinishInTimeFailsAndSaysSo) {
  settings.deadline = std::chrono::milliseconds(300);
  EXPECT_EQ(fetch(plain.url("/stall")),
            R"({"status":"error","message":"Download did not finish within 300 ms"})");
  EXPECT_EQ(fetch(secure.url("/stall")),
            R"({"status":"error","message":"Download did not finish within 300 ms"})");
}

TEST_F(FetchAndPrintRemoteTest, ADownloadOverTheLimitIsRefusedWithoutReservingIt) {
  settings.maxMegabytes = 1;
  const std::string mib(1024 * 1024, 'x');
  const std::string over = mib + "y";
  auto raw = [](std::string bytes) {
    ServedAnswer answer;
    answer.raw = std::move(bytes);
    return answer;
  };
  DownloadServer server([&](std::string_view target) -> ServedAnswer {
    // 50 GB announced, a few bytes sent: nothing may be reserved for the announcement.
    if (target == "/announced")
      return raw("HTTP/1.1 200 OK\r\nContent-Length: 53687091200\r\n\r\nabc");
    if (target == "/chunked") return {200, {}, over, false, true};
    if (target == "/unannounced") return raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + over);
    return {200, {}, mib};
  });
  const std::string refused =
      R"x({"status":"error","message":"Download is larger than the limit of 1 MB (TOVRA_MAX_DOWNLOAD_MB)"})x";
  for (const char* target : {"/announced", "/chunked", "/unannounced"})
    EXPECT_EQ(fetch(server.url(target)), refused) << target;
  EXPECT_TRUE(host->calls().empty());

  EXPECT_EQ(fetch(server.url("/at-the-limit")), R"({"status":"success","message":"printed"})");
}

TEST(DownloadSettingsTest, TheLimitComesFromTheEnvironmentOnce) {
  struct Case {
    const char* value;  // nullptr: unset
    std::uint64_t megabytes;
    bool warns;
  };
  const Case cases[] = {
      {nullptr, 64, false},
      {"", 64, false},
      {"1", 1, false},
      {"200", 200, false},
      {"0", 64, true},
      {"-5", 64, true},
      {"12MB", 64, true},
      {" 8", 64, true},
      {"abc", 64, true},
      {"1048577", 64, true},
      {"99999999999999999999", 64, true},
  };
  for (const auto& c : cases) {
    if (c.value)
      setenv("TOVRA_MAX_DOWNLOAD_MB", c.value, 1);
    else
      unsetenv("TOVRA_MAX_DOWNLOAD_MB");
    testing::ConsoleCapture console;
    EXPECT_EQ(downloadSettingsFromEnvironment().maxMegabytes, c.megabytes) << c.value;
    if (c.warns) {
      ASSERT_EQ(console.err().size(), 1u) << c.value;
      EXPECT_THAT(console.err()[0], StartsWith("WARNING - TOVRA_MAX_DOWNLOAD_MB "));
      // The value itself is never written (short ones could be part of the text anyway).
      if (std::string_view(c.value).size() >= 3) {
        EXPECT_THAT(console.err()[0], Not(HasSubstr(c.value)));
      }
    } else {
      EXPECT_TRUE(console.err().empty()) << c.value;
    }
  }
  unsetenv("TOVRA_MAX_DOWNLOAD_MB");
}

TEST(DownloadSettingsTest, DownloadsMustFinishWithinSixtySeconds) {
  EXPECT_EQ(DownloadSettings{}.deadline, std::chrono::seconds(60));
  EXPECT_EQ(DownloadSettings{}.maxRedirects, 5);
  EXPECT_EQ(DownloadSettings{}.maxMegabytes, 64u);
}

}  // namespace
}  // namespace tovra::printing
