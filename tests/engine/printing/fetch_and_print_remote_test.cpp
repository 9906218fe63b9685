/*
 * Drives the remote print path end to end: a URL is downloaded from a local HTTP or HTTPS server,
 * handed to a fake printing host, and the result is compared as JSON text. The fixture owns the
 * servers, the host and one settings object, which a test alters before it calls fetch. Failures
 * are checked from two sides, the error text and the absence of a print call or of a request to a
 * server. The last tests read the settings from environment variables, which belong to the whole
 * process and are therefore unset again at the end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/codec/json.hpp"
#include "engine/codec/utf8.hpp"
#include "engine/net/https_client.hpp"
#include "engine/printing/download_client.hpp"
#include "engine/printing/printer.hpp"
#include "hosts/common/host_channel.hpp"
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

// Holds a byte that is not valid UTF-8 as well as CR LF and a bare LF, so a step that handled the
// body as text could alter it and fail the byte comparison.
const std::string kImage = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

// Serves the image at "/" and "/img/...", and a redirect chain "/r/N" that reaches the image after
// N hops, alternating relative and absolute-path locations.
ServedAnswer route(std::string_view target) {
  // The "/" and "/?" forms serve URLs without a file name, for which the job name falls back to
  // the host.
  if (target.starts_with("/img/") || target == "/" || target.starts_with("/?"))
    return {200, {{"Content-Type", "image/png"}}, kImage};
  // From "/r/5" the hops are 5, 4, 3, 2, 1, 0: five redirects, then the image.
  if (target.starts_with("/r/")) {
    int left = std::stoi(std::string(target.substr(3)));
    if (left == 0) return {200, {}, kImage};
    auto next = std::to_string(left - 1);
    // An odd count sends a bare number, which must be resolved against the current path: "4" seen
    // from "/r/5" means "/r/4". An even count sends the full path, such as "/r/3" from "/r/4".
    return {302, {{"Location", left % 2 ? next : "/r/" + next}}, "moved"};
  }
  if (target == "/created") return {201, {}, kImage};
  if (target == "/no-location") return {302, {}, ""};
  // The fourth value keeps the answer from being completed, so only the client's deadline can end
  // this download.
  if (target == "/stall") return {200, {}, {}, true};
  return {404, {}, "not here"};
}

class FetchAndPrintRemoteTest : public ::testing::Test {
 protected:
  FetchAndPrintRemoteTest() {
    // Encoded as JSON, this map is the success text that the tests compare with, so a change here
    // must be made in those strings too.
    host->answer("printDocument", ChannelMap{{"status", "success"}, {"message", "printed"}});
    boost::system::error_code ec;
    settings.tls = net::https::clientContext(DownloadCertificates::get().caFile, ec);
    EXPECT_FALSE(ec) << ec.message();
  }

  // Runs the whole coroutine and returns its result map as JSON. Printer name, size and copies are
  // fixed here and expected again in the first test; settings is read at the call, so changes made
  // to it beforehand take effect.
  std::string fetch(const std::string& url) {
    return json::encode(toJson(
        runCoroutine(Printer().fetchAndPrintRemote(url, "Zebra", 101.6, 152.4, 3, settings))));
  }
  // Callers assert first that a print call was made.
  std::string printedJobName() const {
    // Each step is dereferenced unchecked: without a call, a map as arguments, or a jobName that
    // is text, this is undefined behaviour rather than a failed test.
    return *host->calls().back().args.get<ChannelMap>()->find("jobName")->get<std::string>();
  }

  // Declared before the channel that receives it, because members are constructed in declaration
  // order; the constructor body can then script its answers.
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
    // Comparing the complete map also catches an argument that was added or dropped, not just a
    // wrong value.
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
  // The query must go before the last slash is looked for: otherwise "key=a/b.png" would name the
  // job b.png. Percent escapes stay as written, and a trailing slash is skipped to reach "dir". In
  // the long case the prefix takes 14 bytes, which leaves 241 of the 255 for the name.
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
    // The name comes from the URL the caller gave, "/r/5", and not from "/r/0", where the
    // redirects end.
    EXPECT_EQ(printedJobName(), "Remote Print: 5");
    auto calls = host->calls().size();
    // "/r/6" needs a sixth redirect, one more than the default limit, so the image is never
    // requested and nothing is printed.
    EXPECT_THAT(fetch(server->url("/r/6")), HasSubstr("Redirect limit exceeded"));
    EXPECT_EQ(host->calls().size(), calls);
  }
}

TEST_F(FetchAndPrintRemoteTest, AnswersOtherThan200AreNotPrinted) {
  // The 201 carries the same image bytes as a 200 and is still refused. A 302 without a Location
  // cannot be followed, so it is reported by its status like any other answer.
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
  // The host does answer here, but with a list where a print result must be a map.
  host->answer("printDocument", ChannelList{});
  EXPECT_THAT(fetch(plain.url("/img/a.png")), HasSubstr("Unexpected answer"));
  auto bare = std::make_shared<FakePrintingHost>();
  // From here prints go to a host on which no answer for printDocument was set; the resulting
  // failure must also come back as an error map instead of an exception.
  InstalledChannel noHandler(bare);
  EXPECT_THAT(fetch(plain.url("/img/a.png")),
              HasSubstr("No implementation found for method printDocument"));
}

TEST_F(FetchAndPrintRemoteTest, ADownloadThatDoesNotFinishInTimeFailsAndSaysSo) {
  // Short enough to keep the test quick; the error text quotes this value, so the two change
  // together.
  settings.deadline = std::chrono::milliseconds(300);
  EXPECT_EQ(fetch(plain.url("/stall")),
            R"({"status":"error","message":"Download did not finish within 300 ms"})");
  EXPECT_EQ(fetch(secure.url("/stall")),
            R"({"status":"error","message":"Download did not finish within 300 ms"})");
}

TEST_F(FetchAndPrintRemoteTest, ADownloadOverTheLimitIsRefusedWithoutReservingIt) {
  // The limit counts in units of 1024 * 1024 bytes: 1,048,576 bytes are printed and 1,048,577 are
  // refused.
  settings.maxMegabytes = 1;
  const std::string mib(1024 * 1024, 'x');
  const std::string over = mib + "y";
  // Sends the given bytes as the complete answer, status line and headers included, so that a
  // length can be announced that the body does not have.
  auto raw = [](std::string bytes) {
    ServedAnswer answer;
    answer.raw = std::move(bytes);
    return answer;
  };
  DownloadServer server([&](std::string_view target) -> ServedAnswer {
    // 50 GB announced, a few bytes sent: nothing may be reserved for the announcement.
    if (target == "/announced")
      return raw("HTTP/1.1 200 OK\r\nContent-Length: 53687091200\r\n\r\nabc");
    // Neither this answer nor the next states a length up front, so the limit has to be applied to
    // the bytes as they are read.
    if (target == "/chunked") return {200, {}, over, false, true};
    if (target == "/unannounced") return raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + over);
    return {200, {}, mib};
  });
  // The x delimiter is needed because the text itself contains a closing parenthesis followed by a
  // quote, which would end a plain raw string.
  const std::string refused =
      R"x({"status":"error","message":"Download is larger than the limit of 1 MB (TOVRA_MAX_DOWNLOAD_MB)"})x";
  for (const char* target : {"/announced", "/chunked", "/unannounced"})
    EXPECT_EQ(fetch(server.url(target)), refused) << target;
  EXPECT_TRUE(host->calls().empty());

  // The boundary itself is allowed; this would fail if the comparison refused a size equal to the
  // limit.
  EXPECT_EQ(fetch(server.url("/at-the-limit")), R"({"status":"success","message":"printed"})");
}

// Framing a hostile image host may send. Whatever the parser must hold whole before it can go on
// is bounded, and an answer over the bound is not printed.
TEST_F(FetchAndPrintRemoteTest, ChunkLinesAndTrailersOverTheirBoundFailTheDownload) {
  const std::string image = "\x89PNG-9byt";  // 9 bytes
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Completes any size line: its line end, the 9 bytes, then the last chunk of size 0. The trailer
  // is still open after it, so each case must add its own fields and the final empty line.
  const std::string chunk = "\r\n" + image + "\r\n0\r\n";
  const std::size_t twoMiB = 2 * 1024 * 1024;
  std::string shortFields;
  // Each field is 8 bytes, far below any bound on a single line, so only a bound on the trailer as
  // a whole stops this one.
  while (shortFields.size() < twoMiB)
    shortFields += "X-F: v\r\n";
  struct Case {
    const char* name;
    std::string answer;
    bool printed;
  };
  // In the case at the bound, 7 bytes of field name, kLongestChunkLine - 20 of padding and 4 of
  // line ends come to 9 bytes under the constant. The size written with many zeros still has the
  // value 9, so it has to be refused for its length and not for its value.
  const Case cases[] = {
      {"short extension and trailer", head + "9;name=\"v\"" + chunk + "X-Sum: 1\r\n\r\n", true},
      {"trailer at the bound",
       head + "9" + chunk + "X-Pad: " + std::string(kLongestChunkLine - 20, 'p') + "\r\n\r\n",
       true},
      {"endless chunk extension", head + "9;e=" + std::string(twoMiB, 'e') + chunk + "\r\n", false},
      {"chunk size of many zeros", head + std::string(twoMiB, '0') + "9" + chunk + "\r\n", false},
      {"trailer field over 64 KiB",
       head + "9" + chunk + "X-Long: " + std::string(70 * 1024, 't') + "\r\n\r\n", false},
      {"long trailer of short fields", head + "9" + chunk + shortFields + "\r\n", false},
  };
  // Each case at "/<its index>" (appended, not joined: mingw's GCC 12 warns on the join).
  const auto pathOf = [&](const Case& c) {
    // Takes the index from the element's address, so c must be a reference into cases; a copy
    // would give a meaningless difference.
    return std::string("/").append(std::to_string(&c - cases));
  };
  DownloadServer hostile([&](std::string_view target) {
    for (const auto& c : cases)
      if (target == pathOf(c)) return testing::rawAnswer(c.answer);
    return ServedAnswer{404, {}, ""};
  });
  for (const auto& c : cases) {
    const auto before = host->calls().size();
    const auto answer = fetch(hostile.url(pathOf(c)));
    if (c.printed) {
      EXPECT_EQ(answer, R"({"status":"success","message":"printed"})") << c.name;
      ASSERT_EQ(host->calls().size(), before + 1) << c.name;
      // Checks the body too: neither the chunk extension nor the trailer may end up in the image.
      EXPECT_EQ(*host->calls().back().args.get<ChannelMap>()->find("imageBytes")->get<Bytes>(),
                Bytes(image.begin(), image.end()))
          << c.name;
    } else {
      EXPECT_EQ(answer,
                R"({"status":"error","message":"Download from localhost failed while reading )"
                R"(the answer: a chunk line or the trailer is longer than 16 KiB"})")
          << c.name;
      EXPECT_EQ(host->calls().size(), before) << c.name;
    }
  }
}

// Cut to 16 bits, 112882 would become 47346, a valid port; the twenty nines do not even fit into
// 64 bits. Both must be refused as written, and the error quotes the text of the URL.
TEST_F(FetchAndPrintRemoteTest, PortsOutsideOneTo65535AreRefused) {
  // The server's own port plus 65536 reached the server when the port wrapped.
  for (const auto& port : {std::string("0"), std::to_string(plain.port() + 65536),
                           std::string("112882"), std::string("99999999999999999999")}) {
    const auto url = "http://localhost:" + port + "/img/a.png";
    EXPECT_EQ(fetch(url),
              R"({"status":"error","message":"Invalid port )" + port + " in URL " + url + R"("})");
  }
  // The refusal has to come before a connection is made, not after a failed attempt.
  EXPECT_EQ(plain.requests(), 0u);
  EXPECT_TRUE(host->calls().empty());
  // Leading zeros are still the same port.
  EXPECT_EQ(fetch("http://localhost:0" + std::to_string(plain.port()) + "/img/a.png"),
            R"({"status":"success","message":"printed"})");
}

TEST_F(FetchAndPrintRemoteTest, AnHttpsDownloadIsNeverRedirectedToHttp) {
  // An HTTPS server whose every answer points at the plain HTTP image, which would print if the
  // redirect were followed.
  DownloadServer down(
      [&](std::string_view) {
        return ServedAnswer{302, {{"Location", plain.url("/img/a.png")}}, ""};
      },
      &DownloadCertificates::get());
  EXPECT_EQ(fetch(down.url("/a.png")),
            R"({"status":"error","message":"Refused redirect from https to http: )" +
                plain.url("/img/a.png") + R"("})");
  // Shows that the redirect was refused before its target was contacted, not after the download.
  EXPECT_EQ(plain.requests(), 0u);
  EXPECT_TRUE(host->calls().empty());

  // The opposite direction, from http to https, stays allowed.
  DownloadServer up([&](std::string_view) {
    return ServedAnswer{302, {{"Location", secure.url("/img/b.png")}}, ""};
  });
  EXPECT_EQ(fetch(up.url("/a.png")), R"({"status":"success","message":"printed"})");
}

// A redirect's Location is the host's bytes, quoted in the failure's text: the JSON answer that
// carries the text must still be UTF-8.
TEST_F(FetchAndPrintRemoteTest, FailureTextsAreUtf8WhateverARedirectSent) {
  // Invalid in different ways: 0xff never occurs in UTF-8, 0xe9 opens a sequence that "t" cannot
  // continue, and ed a0 80 encodes a surrogate. The escaped ones turn into such bytes only if the
  // host name is decoded.
  const std::string locations[] = {"/\xff\xfe.png", "ftp://h\xe9te/x.png", "http://%ff%c3/a.png",
                                   "gopher://%ed%a0%80/"};
  DownloadServer redirecting([&](std::string_view target) {
    return ServedAnswer{
        302, {{"Location", locations[std::stoi(std::string(target.substr(1)))]}}, ""};
  });
  for (std::size_t i = 0; i < std::size(locations); ++i) {
    const auto answer = fetch(redirecting.url(std::string("/").append(std::to_string(i))));
    EXPECT_THAT(answer, StartsWith(R"({"status":"error","message":")")) << i;
    EXPECT_TRUE(utf8::isValid(answer)) << answer;
  }
  EXPECT_TRUE(host->calls().empty());
}

TEST_F(FetchAndPrintRemoteTest, WithLocalHostsOffNoLocalAddressIsConnectedTo) {
  // The other tests rely on the default, which allows local addresses, since their servers run on
  // this machine.
  settings.allowLocal = false;
  const auto port = std::to_string(plain.port());
  // By name, by address, IPv4 in IPv6, "this host": what counts is the address connected to.
  for (const auto& url : {plain.url("/img/a.png"), plain.url("/img/a.png", "127.0.0.1"),
                          plain.url("/img/a.png", "[::ffff:127.0.0.1]"),
                          plain.url("/img/a.png", "0.0.0.0"), secure.url("/img/a.png")}) {
    const auto answer = fetch(url);
    EXPECT_THAT(answer, HasSubstr(" is on this machine or a private network "
                                  "(TOVRA_DOWNLOAD_LOCAL is off)"))
        << url;
    EXPECT_THAT(answer, StartsWith(R"({"status":"error","message":"Download from )")) << url;
  }
  // An error text alone could also come from a check made after the request; zero requests on both
  // servers exclude that.
  EXPECT_EQ(plain.requests() + secure.requests(), 0u);
  EXPECT_TRUE(host->calls().empty());
}

TEST_F(FetchAndPrintRemoteTest, ABudgetIsToldOfTheBodyAsItArrivesAndCanRefuseIt) {
  const std::string image(300 * 1024, 'i');
  DownloadServer images([&](std::string_view target) {
    return ServedAnswer{200, {}, image, false, target == "/chunked"};
  });
  for (const char* target : {"/announced", "/chunked"}) {
    std::vector<std::uint64_t> told;
    std::optional<std::uint64_t> announced;
    // The first value is the running total, not the size of the latest piece. The callback refers
    // to locals of this pass, so it must be replaced before the next fetch once they are gone.
    settings.bodyArriving = [&](std::uint64_t arrived, std::optional<std::uint64_t> length) {
      told.push_back(arrived);
      announced = length;
    };
    EXPECT_EQ(fetch(images.url(target)), R"({"status":"success","message":"printed"})");
    ASSERT_FALSE(told.empty()) << target;
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << target;
    EXPECT_EQ(told.back(), image.size()) << target;
    // A chunked answer states no total size, so the callback gets no length and must decide on
    // what has arrived so far.
    EXPECT_EQ(announced,
              target == std::string("/chunked") ? std::nullopt : std::optional(image.size()));
  }

  // Throwing from the callback is how a budget stops a download: the exception's text becomes the
  // message of the error result, here once more than 100 KiB of the 300 KiB have arrived.
  settings.bodyArriving = [](std::uint64_t arrived, std::optional<std::uint64_t>) {
    if (arrived > 100 * 1024) throw std::runtime_error("The printing host is busy");
  };
  const auto calls = host->calls().size();
  EXPECT_EQ(fetch(images.url("/announced")),
            R"({"status":"error","message":"The printing host is busy"})");
  EXPECT_EQ(host->calls().size(), calls);
}

// A download takes the printing host's room as its body arrives: one the host has no room for is
// an error print result before it is whole, announced or not, and nothing reaches the host.
TEST_F(FetchAndPrintRemoteTest, ADownloadTakesTheHostsRoomAsItArrives) {
  const std::string image(300 * 1024, 'i');
  DownloadServer images([&](std::string_view target) {
    return ServedAnswer{200, {}, image, false, target == "/chunked"};
  });
  std::size_t printed = 0;
  // Serves all four host methods, so a call to any of them raises the count that must stay 0.
  const auto answer = [&](ChannelValue, hosts::HostTask&) -> ChannelValue {
    ++printed;
    return ChannelMap{{"status", "success"}, {"message", "printed"}};
  };
  // Room for 100 KiB of waiting prints against an image of 300 KiB: the image cannot fit even
  // though no other print is waiting.
  InstalledChannel bounded{
      hosts::makeHostChannel({.maxWaitingPrints = 4, .maxWaitingBytes = 100 * 1024},
                             {.subject = "The test system", .object = "the test system"},
                             {.printerlist = answer,
                              .getPaperSizes = answer,
                              .printDocument = answer,
                              .setDefaultPrinter = answer})};
  for (const char* target : {"/announced", "/chunked"}) {
    // Set only to observe: it records how far the body got and never refuses, so the refusal must
    // come from the host's own limit.
    std::uint64_t mostTold = 0;
    settings.bodyArriving = [&](std::uint64_t arrived, std::optional<std::uint64_t>) {
      mostTold = std::max(mostTold, arrived);
    };
    EXPECT_EQ(fetch(images.url(target)),
              R"({"status":"error","message":"The printing host is busy: too many prints are )"
              R"(waiting for the test system. Nothing was printed; try again later."})")
        << target;
    // If room were claimed only for the finished image, the total told would have reached its full
    // size.
    EXPECT_LT(mostTold, image.size()) << target;
  }
  EXPECT_EQ(printed, 0u);
}

TEST(DownloadSettingsTest, TheLimitComesFromTheEnvironmentOnce) {
  struct Case {
    const char* value;  // nullptr: unset
    std::uint64_t megabytes;
    bool warns;
  };
  // The text must be a number in range from its first character to its last: "12MB" and " 8" are
  // not read as 12 and 8. A refused value falls back to 64 with a warning.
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
    // Must exist before the settings are read, since the warning is written during that call. A
    // new capture in each pass keeps the count at one line per value.
    testing::ConsoleCapture console;
    EXPECT_EQ(downloadSettingsFromEnvironment().maxMegabytes, c.megabytes) << c.value;
    if (c.warns) {
      // Stops the test if there is no line, because the next checks index the first one.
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
  // Without this the last value would stay set for later tests in the same process.
  unsetenv("TOVRA_MAX_DOWNLOAD_MB");
}

TEST(DownloadSettingsTest, LocalHostsAreAllowedUnlessTurnedOff) {
  struct Case {
    const char* value;  // nullptr: unset
    bool allowed;
    bool warns;
  };
  // Words match in either case but are not trimmed. An unknown word such as "of" turns local hosts
  // off and warns, although the default is on: a mistyped attempt to switch them off does not
  // leave them allowed.
  const Case cases[] = {
      {nullptr, true, false},  {"", true, false},     {"1", true, false},
      {"ON", true, false},     {"yes", true, false},  {"True", true, false},
      {"0", false, false},     {"off", false, false}, {"No", false, false},
      {"FALSE", false, false}, {"of", false, true},   {"disabled", false, true},
      {" 1", false, true},
  };
  for (const auto& c : cases) {
    if (c.value)
      setenv("TOVRA_DOWNLOAD_LOCAL", c.value, 1);
    else
      unsetenv("TOVRA_DOWNLOAD_LOCAL");
    testing::ConsoleCapture console;
    EXPECT_EQ(downloadSettingsFromEnvironment().allowLocal, c.allowed) << c.value;
    ASSERT_EQ(console.err().size(), c.warns ? 1u : 0u) << c.value;
    if (c.warns) {
      EXPECT_THAT(console.err()[0], StartsWith("WARNING - TOVRA_DOWNLOAD_LOCAL "));
    }
  }
  unsetenv("TOVRA_DOWNLOAD_LOCAL");
}

// Besides the deadline this pins the other defaults that the download tests build on: five
// redirects for "/r/5" and local hosts allowed for the test servers.
TEST(DownloadSettingsTest, DownloadsMustFinishWithinSixtySeconds) {
  EXPECT_EQ(DownloadSettings{}.deadline, std::chrono::seconds(60));
  EXPECT_EQ(DownloadSettings{}.maxRedirects, 5);
  EXPECT_EQ(DownloadSettings{}.maxMegabytes, 64u);
  EXPECT_TRUE(DownloadSettings{}.allowLocal);
}

}  // namespace
}  // namespace tovra::printing
