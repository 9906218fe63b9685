#include "engine/api/endpoints.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <limits>

#include "engine/api/image_base64.hpp"
#include "hosts/common/host_channel.hpp"
#include "support/console_capture.hpp"
#include "support/download_server.hpp"
#include "support/fake_printing_host.hpp"
#include "support/run_coroutine.hpp"

namespace tovra::api {
namespace {

using printing::Bytes;
using printing::ChannelError;
using printing::ChannelList;
using printing::ChannelMap;
using printing::ChannelValue;
using testing::FakePrintingHost;

// "PNG!" and its Base64 forms.
const Bytes kImage{'P', 'N', 'G', '!', 0xFF, 0xFE};
// The last three bytes, 21 FF FE, split into the six-bit values 8, 31, 63 and 62, written "If/+".
// The values 62 and 63 are the two that URL-safe Base64 spells differently, as '-' and '_', so
// this image tells the variants apart.
constexpr const char* kImageBase64 = "UE5HIf/+";

class Endpoints : public ::testing::Test {
 protected:
  // The empty braces give the table default download settings; a test that needs others has to
  // build a new router.
  Endpoints() { addServiceRoutes(router_, {}); }

  // Returns once the route has finished, so the host's calls can be read right after it. No
  // headers are sent, so the body comes without a content type.
  http::Answer call(const std::string& method, const std::string& target, std::string body = "") {
    auto request = http::Request::fromTarget(
        method, target, {}, [body]() -> asio::awaitable<std::string> { co_return body; });
    return testing::runCoroutine(router_(request));
  }
  // Parsed objects compare equal whatever the order of their members. Tests where order or number
  // format matters compare the body's text instead. A body that is not JSON throws and fails the
  // test.
  static boost::json::value json(const http::Answer& answer) {
    return boost::json::parse(answer.body);
  }
  static boost::json::value error(const char* message) {
    return boost::json::object{{"status", "error"}, {"message", message}};
  }

  // Must stand before installed_: members are initialised in the order of their declaration, and
  // installed_ takes this pointer.
  std::shared_ptr<FakePrintingHost> host_ = std::make_shared<FakePrintingHost>();
  testing::InstalledChannel installed_{host_};
  testing::ConsoleCapture console_;
  http::Router router_;
};

// Every route of the table answers, a GET's HEAD included; the router's own 404 is left for
// whatever is not in it.
TEST_F(Endpoints, RouteTable) {
  const std::pair<std::string, std::string> routed[] = {{"HEAD", "/v1/printers"},
                                                        {"GET", "/v1/printers"},
                                                        {"HEAD", "/v1/printers/paper-sizes"},
                                                        {"GET", "/v1/printers/paper-sizes"},
                                                        {"HEAD", "/v1/print/url"},
                                                        {"GET", "/v1/print/url"},
                                                        {"POST", "/v1/print/raw"},
                                                        {"HEAD", "/status"},
                                                        {"GET", "/status"}};
  // The host has no script here, so some of these requests fail. That is fine, since only the
  // router's own text would mean that a route is absent.
  for (const auto& [method, path] : routed)
    EXPECT_NE(call(method, path).body, "Route not found") << method << " " << path;
  // A known path with the wrong method gets the same 404 as an unknown path, and a trailing slash
  // makes a different path. HEAD follows GET, so /v1/print/raw, which has only POST, has no HEAD.
  const std::pair<std::string, std::string> unrouted[] = {
      {"POST", "/v1/printers"}, {"GET", "/v1/print/raw"}, {"HEAD", "/v1/print/raw"},
      {"POST", "/status"},      {"PUT", "/v1/print/url"}, {"GET", "/v1/printers/"}};
  for (const auto& [method, path] : unrouted) {
    const auto answer = call(method, path);
    EXPECT_EQ(answer.status, 404u) << method << " " << path;
    EXPECT_EQ(answer.body, "Route not found") << method << " " << path;
  }
  EXPECT_EQ(call("GET", "/status").body,
            R"({"status":"active","product":"Tovra SaaS Engine","version":"1.0.0"})");
}

// With just an image and a printer in the body, the route fills in size, copies and job name. The
// whole argument map is compared, so a default that changes, or an argument that is added, fails
// here. The host's reply comes back member by member, jobId included.
TEST_F(Endpoints, RawPrintSendsDefaultsToTheBridgeAndReturnsTheHostMap) {
  host_->answer("printDocument",
                ChannelMap{{"status", "success"}, {"message", "Job 7 queued"}, {"jobId", 7}});
  auto answer = call("POST", "/v1/print/raw",
                     R"({"image":")" + std::string(kImageBase64) + R"(","printer":"Label"})");
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.body, R"({"status":"success","message":"Job 7 queued","jobId":7})");
  ASSERT_EQ(host_->calls().size(), 1u);
  EXPECT_EQ(host_->calls()[0].method, "printDocument");
  EXPECT_EQ(host_->calls()[0].args, ChannelValue(ChannelMap{{"printerName", "Label"},
                                                            {"imageBytes", kImage},
                                                            {"width", 101.6},
                                                            {"height", 152.4},
                                                            {"copies", 1},
                                                            {"jobName", "Tovra API Job"}}));
}

TEST_F(Endpoints, RawPrintWidensIntegersAndTakesGivenValues) {
  host_->answer("printDocument",
                ChannelMap{{"status", "error"}, {"message", "Printer is stopped"}});
  // Whole numbers for width and height reach the host as reals, 100 as 100.0, while copies stays
  // an integer. An empty printer name is passed on, since only a missing or null one is refused,
  // and the unknown member "x" is ignored.
  auto answer = call(
      "POST", "/v1/print/raw",
      R"({"image":"UE5HIf/+","printer":"","width":100,"height":150,"copies":3,"jobName":"Order 42","x":[]})");
  // A print error reported by the host is still a 200 answer.
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(json(answer), error("Printer is stopped"));
  const auto& args = *host_->calls().at(0).args.get<ChannelMap>();
  EXPECT_EQ(*args.find("printerName"), ChannelValue(""));
  EXPECT_EQ(*args.find("width"), ChannelValue(100.0));
  EXPECT_EQ(*args.find("height"), ChannelValue(150.0));
  EXPECT_EQ(*args.find("copies"), ChannelValue(3));
  EXPECT_EQ(*args.find("jobName"), ChannelValue("Order 42"));
}

// Missing members answer 400; wrong types, bad Base64 and bad JSON answer 500. In all of these the
// host must not be called.
TEST_F(Endpoints, RawPrintRefusals) {
  struct Case {
    std::string body;
    unsigned status;
    const char* message;  // exact for 400, a fragment for 500
  };
  // A wrong type is reported before a missing member, so {"image":5} speaks of "image" and not of
  // the absent printer. The value 2.0 is refused for copies because it is written as a real.
  // Offsets count from 0: in the body with the trailing comma the closing brace, where a member
  // name should stand, is at 34, and a body that ends early reports its length, 14 for
  // {"printer":"L".
  const Case cases[] = {
      {R"({"printer":"Label"})", 400, "Missing image (base64) or printer"},
      {R"({"image":"UE5HIf/+"})", 400, "Missing image (base64) or printer"},
      {R"({"image":null,"printer":"Label"})", 400, "Missing image (base64) or printer"},
      {R"({"image":"%%%","printer":null})", 400, "Missing image (base64) or printer"},
      {R"({"image":5})", 500, "\"image\""},
      {R"({"image":"UE5HIf/+","printer":7})", 500, "\"printer\""},
      {R"({"image":"UE5HIf/+","printer":"L","copies":2.0})", 500, "\"copies\""},
      {R"({"image":"UE5HIf/+","printer":"L","width":"100"})", 500, "\"width\""},
      {R"({"image":"UE5HIf/+","printer":"L","height":true})", 500, "\"height\""},
      {R"({"image":"UE5HIf/+","printer":"L","jobName":7})", 500, "\"jobName\""},
      {R"({"image":"not base64!","printer":"L"})", 500, "Base64"},
      {R"({"image":"UE5HI","printer":"L"})", 500, "Base64"},
      {R"(not json)", 500, "not valid JSON: syntax error at offset 0"},
      {R"({"image":"UE5HIf/+","printer":"L",})", 500, "not valid JSON: syntax error at offset 34"},
      {R"({"printer":"L")", 500, "not valid JSON: incomplete JSON at offset 14"},
      {R"({} x)", 500, "not valid JSON: extra data at offset 3"},
      {R"([1,2])", 500, "JSON object"},
      {R"("text")", 500, "JSON object"},
      {R"(null)", 500, "JSON object"},
      {"", 500, "not valid JSON: incomplete JSON at offset 0"},
  };
  for (const auto& c : cases) {
    auto answer = call("POST", "/v1/print/raw", c.body);
    EXPECT_EQ(answer.status, c.status) << c.body;
    auto body = json(answer).as_object();
    EXPECT_EQ(body.at("status"), "error") << c.body;
    const std::string message(body.at("message").as_string());
    if (c.status == 400)
      EXPECT_EQ(message, c.message) << c.body;
    else
      EXPECT_NE(message.find(c.message), std::string::npos) << c.body << " -> " << message;
    // Messages speak of the request, never of the library's source.
    EXPECT_EQ(message.find(".hpp"), std::string::npos) << message;
  }
  EXPECT_TRUE(host_->calls().empty());
}

// Bodies where the order of the checks, duplicate members, escapes, the character set or the
// Base64 variant decide the answer. Each runs whole and cut into pieces of several sizes (the
// body is read as it arrives), and must get the same answer every time.
TEST_F(Endpoints, RawPrintTrickyBodies) {
  // One script serves every case that prints, in all of its piece sizes.
  host_->answer("printDocument", ChannelMap{{"status", "success"}, {"message", "ok"}});
  struct Case {
    std::string body;
    unsigned status;
    std::string message;  // for 500 and 400; empty when the image is printed
    std::string contentType = {};
  };
  // An offset in a JSON error counts an é from a Latin-1 body as two bytes, as in UTF-8. In the
  // case with two of them the closing brace is byte 16 as sent and is reported at 18. The US-ASCII
  // error instead names the byte as sent, 12.
  const std::string latin1 = "application/json; charset=ISO-8859-1";
  const std::string ascii = "application/json; charset=us-ascii";
  const std::string missing = "Missing image (base64) or printer";
  const std::string notJson = "The request body is not valid JSON: ";
  // Base64 offsets count characters of the image text after JSON escapes are resolved and after
  // the comma of a data URL: "UE*" fails at 2 with or without the prefix. Skipped spaces still
  // count, so the '*' in "UE5H If/+ *" is at 10. For a misspelt literal the JSON offset is its
  // start, 5 for trux. In the nesting case the object and the arrays at offsets 5 to 35 make 32
  // levels, and the bracket at 36 would be the 33rd. The value 18446744073709551615 passes as a
  // real width but is too large for copies.
  const Case cases[] = {
      // A missing member wins over an image that is not Base64; a type failure wins over both.
      {R"({"image":"%%%"})", 400, missing},
      {R"({"image":"not base64","width":"x"})", 400, missing},
      {R"({"image":"*","printer":"L","width":"x"})", 500,
       "Invalid Base64 image: unexpected character at offset 0"},
      {R"({"image":{"a":"b"},"printer":"L"})", 500,
       R"(Member "image" must be a string, not an object)"},
      {R"({"printer":false})", 500, R"(Member "printer" must be a string, not a boolean)"},
      // The last of repeated members counts.
      {R"({"image":5,"image":"UE5HIf/+","printer":"L"})", 200, ""},
      {R"({"printer":"L","printer":null,"image":"UE5HIf/+"})", 400, missing},
      {R"({"image":"UE5HIf/+","printer":"L","image":"UE*"})", 500,
       "Invalid Base64 image: unexpected character at offset 2"},
      {R"({"image":"*","printer":"L","image":"UE5HIf/+"})", 200, ""},
      {R"({"image":"UE5HIf/+","printer":"L","image":[1]})", 500,
       R"(Member "image" must be a string, not an array)"},
      // Only members of the top-level object count.
      {R"({"x":{"image":"QQ==","printer":"L"},"printer":"L"})", 400, missing},
      {R"({"x":[{"image":5}],"image":"UE5HIf/+","printer":"L","y":{"printer":7}})", 200, ""},
      // Escapes in the image, data URLs, padding.
      {R"({"image":"UE5HIf\/+","printer":"L"})", 200, ""},
      {R"({"image":"\u0055E5HIf/+","printer":"L"})", 200, ""},
      {R"({"image":"data:image/png;base64,UE5HIf/+","printer":"L"})", 200, ""},
      {R"({"image":"UE5H If/+ *","printer":"L"})", 500,
       "Invalid Base64 image: unexpected character at offset 10"},
      {R"({"image":"data:image/png;base64,UE*","printer":"L"})", 500,
       "Invalid Base64 image: unexpected character at offset 2"},
      {R"({"image":"data:image/png,UE5H","printer":"L"})", 500,
       "Invalid image: a data URL must be of the form data:<type>;base64,<data>"},
      {R"({"image":"data:abc","printer":"L"})", 500,
       "Invalid image: a data URL must be of the form data:<type>;base64,<data>"},
      {R"({"image":"YQ=a","printer":"L"})", 500,
       "Invalid Base64 image: unexpected character at offset 3"},
      {R"({"image":"YQ=","printer":"L"})", 500, "Invalid Base64 image: wrong padding"},
      {R"({"image":"Y","printer":"L"})", 500,
       "Invalid Base64 image: its length is not a whole number of characters"},
      {R"({"image":"UE5HIf/\u00e9","printer":"L"})", 500,
       "Invalid Base64 image: unexpected character at offset 7"},
      // Character sets: a malformed byte wins over malformed JSON before it.
      {"{x\xff", 500, "Request body is not valid UTF-8 (malformed sequence at byte 2)"},
      {"{\"image\":\"QQ==\",\"printer\":\"L\"}\xc3", 500,
       "Request body is not valid UTF-8 (malformed sequence at byte 30)"},
      {"{\"printer\":\"\xe9\xe9\",}", 500, notJson + "syntax error at offset 18", latin1},
      {"{\"printer\":\"\xe9\"}", 500, "Request body is not valid US-ASCII (byte 12)", ascii},
      // JSON failures and their offsets.
      {R"({"a":trux})", 500, notJson + "syntax error at offset 5"},
      {R"({"a":"\ud800\u0041"})", 500, notJson + "illegal trailing surrogate at offset 14"},
      {R"({"a":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})", 500,
       notJson + "too deep at offset 36"},
      {"\xEF\xBB\xBF{}", 500, notJson + "syntax error at offset 0"},
      {R"({"image":"QQ==","printer":"L"} [)", 500, notJson + "extra data at offset 31"},
      {R"({"image":"QQ==","printer":"L")", 500, notJson + "incomplete JSON at offset 29"},
      {R"(7)", 500, "The request body must be a JSON object, not a number"},
      // Numbers.
      {R"({"image":"UE5HIf/+","printer":"L","width":18446744073709551615})", 200, ""},
      {R"({"image":"UE5HIf/+","printer":"L","copies":18446744073709551615})", 500,
       R"(Member "copies" is too large)"},
      {R"({"image":"UE5HIf/+","printer":"L","copies":[]})", 500,
       R"(Member "copies" must be a whole number, not an array)"},
      {R"({"image":"UE5HIf/+","printer":"L","width":{}})", 500,
       R"(Member "width" must be a number, not an object)"},
      {R"( {"image":"UE5HIf/+","printer":"L","jobName":null,"width":null} )", 200, ""},
  };
  for (const auto& c : cases) {
    http::Headers headers;
    if (!c.contentType.empty()) headers.set("content-type", c.contentType);
    // Pieces of one byte cut through each escape, multi-byte character and Base64 group, so state
    // has to carry over from one piece to the next. The other sizes move the cuts to different
    // places.
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                              std::size_t{5}, std::size_t{7}, std::size_t{64}}) {
      // Piece size 0: the whole body at once.
      auto stream = [&c, piece](const http::BodySink& sink) -> asio::awaitable<void> {
        const std::string_view body = c.body;
        // For piece size 0 the step is the body's length, so the loop runs once and hands over
        // everything.
        const std::size_t step = piece == 0 ? body.size() : piece;
        for (std::size_t at = 0; at < body.size(); at += step)
          sink(body.substr(at, step));
        // Makes the lambda a coroutine, as the body stream has to be, though nothing in it waits.
        co_return;
      };
      // The explicit BodyStream picks the request whose body arrives through a sink, in contrast
      // to call(), whose reader returns one string.
      auto request = http::Request::fromTarget("POST", "/v1/print/raw", headers,
                                               http::Request::BodyStream(stream));
      // The host's record grows over all cases and sizes, so each round compares against the count
      // from just before it.
      const std::size_t callsBefore = host_->calls().size();
      auto answer = testing::runCoroutine(router_(request));
      const std::string where = c.body + " in pieces of " + std::to_string(piece);
      EXPECT_EQ(answer.status, c.status) << where;
      // An empty message marks a case that must print. The bytes at the host are checked too,
      // since a decoder that lost its place between pieces could still end in a success answer.
      if (c.message.empty()) {
        EXPECT_EQ(answer.body, R"({"status":"success","message":"ok"})") << where;
        ASSERT_EQ(host_->calls().size(), callsBefore + 1) << where;
        const auto& args = *host_->calls().back().args.get<ChannelMap>();
        EXPECT_EQ(*args.find("imageBytes"), ChannelValue(kImage)) << where;
      } else {
        // Messages are compared in full here, offsets included, so an offset that restarted with
        // each piece would show.
        EXPECT_EQ(json(answer), error(c.message.c_str())) << where;
        EXPECT_EQ(host_->calls().size(), callsBefore) << where;
      }
    }
  }
}

// A printer name that the print system cannot take is refused before anything is read from it
// or sent: a NUL would end the name early (and print on another queue), and a long name is
// refused with the system's limit instead of being held and echoed back.
TEST_F(Endpoints, PrinterNamesBeyondWhatThePrintSystemTakesAreRefused) {
  host_->answer("printDocument", ChannelMap{{"status", "success"}, {"message", "ok"}});
  host_->answer("getPaperSizes", ChannelList{});
  testing::DownloadServer images([](std::string_view) {
    return testing::ServedAnswer{200, {}, "PNG!"};
  });
#ifdef _WIN32
  // The spooler counts UTF-16 characters: "é" is one, U+1F600 two.
  const std::size_t most = 256, accented = most - 1;
  const std::string tooLong = "Printer name is longer than 256 characters";
#else
  // CUPS counts bytes: "é" is two, U+1F600 four.
  const std::size_t most = 127, accented = most - 2;
  const std::string tooLong = "Printer name is longer than 127 bytes";
#endif
  const std::string nul = "Printer name must not hold a NUL character";
  auto p = [](std::size_t n) { return std::string(n, 'p'); };
  struct Case {
    std::string query;  // the name as a query parameter
    std::string json;   // the same name as a JSON string
    std::string refusal;
  };
  const Case cases[] = {
      {p(most), p(most), ""},
      {p(most + 1), p(most + 1), tooLong},
      {p(accented) + "%C3%A9", p(accented) + R"(\u00e9)", ""},
      {p(accented + 1) + "%C3%A9", p(accented + 1) + R"(\u00e9)", tooLong},
      {p(most - 1) + "%F0%9F%98%80", p(most - 1) + R"(\ud83d\ude00)", tooLong},
      {"probe3q%00evil", R"(probe3q\u0000evil)", nul},
      {"%00", R"(\u0000)", nul},
  };
  for (const auto& c : cases) {
    const auto before = host_->calls().size();
    const http::Answer answers[] = {
        call("GET", "/v1/printers/paper-sizes?printer=" + c.query),
        call("GET", "/v1/print/url?printer=" + c.query + "&url=" + images.url("/a.png")),
        call("POST", "/v1/print/raw", R"({"image":"UE5HIf/+","printer":")" + c.json + R"("})")};
    for (const auto& answer : answers) {
      if (c.refusal.empty()) {
        EXPECT_EQ(answer.status, 200u) << c.query << " " << answer.body;
      } else {
        EXPECT_EQ(answer.status, 400u) << c.query;
        EXPECT_EQ(json(answer), error(c.refusal.c_str())) << c.query;
      }
    }
    EXPECT_EQ(host_->calls().size() - before, c.refusal.empty() ? 3u : 0u) << c.query;
  }

  // A name of a megabyte in a body is refused as any long name is.
  const auto huge =
      call("POST", "/v1/print/raw",
           R"({"image":"UE5HIf/+","printer":")" + std::string(1 << 20, 'p') + R"("})");
  EXPECT_EQ(huge.status, 400u);
  EXPECT_EQ(json(huge), error(tooLong.c_str()));
}

// A long job name reaches the host cut to 255 bytes, and the body's reader keeps no more of it
// than a few kilobytes however long it is.
TEST_F(Endpoints, RawPrintJobNamesAreCut) {
  host_->answer("printDocument", ChannelMap{{"status", "success"}, {"message", "ok"}});
  const std::string body =
      R"({"image":"UE5HIf/+","printer":"L","jobName":")" + std::string(4 << 20, 'j') + R"("})";
  EXPECT_EQ(call("POST", "/v1/print/raw", body).status, 200u);
  ASSERT_EQ(host_->calls().size(), 1u);
  EXPECT_EQ(*host_->calls()[0].args.get<ChannelMap>()->find("jobName"),
            ChannelValue(std::string(255, 'j')));
}

// A raw print takes its room in the printing host's budget before its body is read: a body
// announced larger than the room left is refused as busy at its first piece, and one that
// arrives without a length is refused as soon as it outgrows the room.
TEST_F(Endpoints, RawPrintReservesRoomBeforeReadingTheBody) {
  const auto answer = [](ChannelValue, hosts::HostTask&) -> ChannelValue {
    return ChannelMap{{"status", "success"}, {"message", "printed"}};
  };
  testing::InstalledChannel bounded{
      hosts::makeHostChannel({.maxWaitingPrints = 4, .maxWaitingBytes = 1000},
                             {.subject = "The test system", .object = "the test system"},
                             {.printerlist = answer,
                              .getPaperSizes = answer,
                              .printDocument = answer,
                              .setDefaultPrinter = answer})};
  const std::string busy = R"({"status":"error","message":"The printing host is busy: too many )"
                           R"(prints are waiting for the test system. Nothing was printed; try )"
                           R"(again later."})";
  const std::string small = R"({"image":"UE5HIf/+","printer":"L"})";
  const std::string large = R"({"image":")" + std::string(2000, 'A') + R"(","printer":"L"})";
  struct Case {
    std::string body;
    std::optional<std::size_t> announced;  // Content-Length, none for a chunked body
    std::string answer;
    std::size_t read;  // bytes handed to the body's reader at most
  };
  const Case cases[] = {
      {small, small.size(), R"({"status":"success","message":"printed"})", small.size()},
      {large, large.size(), busy, 100},
      {large, 10, busy, 1100},
      {large, std::nullopt, busy, 1100},
      {small, std::nullopt, R"({"status":"success","message":"printed"})", small.size()},
  };
  for (const auto& c : cases) {
    http::Headers headers;
    if (c.announced) headers.set("content-length", std::to_string(*c.announced));
    std::size_t read = 0;
    auto request = http::Request::fromTarget(
        "POST", "/v1/print/raw", headers,
        http::Request::BodyStream([&](const http::BodySink& sink) -> asio::awaitable<void> {
          for (std::size_t at = 0; at < c.body.size(); at += 100) {
            read += std::min<std::size_t>(100, c.body.size() - at);
            sink(std::string_view(c.body).substr(at, 100));
          }
          co_return;
        }));
    const auto answered = testing::runCoroutine(router_(request));
    EXPECT_EQ(answered.status, 200u);
    EXPECT_EQ(answered.body, c.answer) << c.body.size() << " " << c.announced.value_or(0);
    EXPECT_LE(read, c.read) << c.body.size() << " " << c.announced.value_or(0);
  }
}

TEST_F(Endpoints, RawPrintFailureThatTheBridgeLetsThroughIs500) {
  // No script for printDocument: the host has no handler.
  auto answer = call("POST", "/v1/print/raw", R"({"image":"UE5HIf/+","printer":"L"})");
  EXPECT_EQ(answer.status, 500u);
  EXPECT_EQ(json(answer).at("status"), "error");
}

// Both alphabets, line breaks and a data URL prefix are accepted, and padding may be left out
// altogether.
TEST(ImageBase64, AcceptsWhatBrowsersAndEncodersWrite) {
  for (const char* text :
       {"UE5HIf/+", "UE5HIf_-", "UE5H\r\nIf/+\n", "data:image/png;base64,UE5HIf/+"}) {
    EXPECT_EQ(decodeImageBase64(text), kImage) << text;
  }
  EXPECT_EQ(decodeImageBase64("YQ=="), (Bytes{'a'}));
  EXPECT_EQ(decodeImageBase64("YQ"), (Bytes{'a'}));
  EXPECT_EQ(decodeImageBase64("YWI="), (Bytes{'a', 'b'}));
  EXPECT_EQ(decodeImageBase64("YWI"), (Bytes{'a', 'b'}));
  EXPECT_EQ(decodeImageBase64(""), Bytes{});
  // Padding that is present must be complete and stand at the end: "YQ" and "YQ==" decode, while
  // "YQ=", "YQ===" and "YQ==YQ==" do not. A lone "Y" carries six bits, less than one byte. The
  // last two are data URLs, one without ";base64" and one without the comma.
  for (const char* text : {"Y", "YQ=", "YQ===", "Y=Q=", "YQ==YQ==", "====", "a*bc",
                           "data:image/png,UE5H", "data:;base64"}) {
    EXPECT_THROW(decodeImageBase64(text), std::invalid_argument) << text;
  }
}

// Decoding in one go sets the standard, bytes or failure message, and feeding the same text in two
// pieces has to match it at every cut. Texts such as "dat" matter because a decoder that has seen
// only that much cannot yet tell Base64 from the start of "data:".
TEST(ImageBase64, DecodesPieceByPieceAsAtOnce) {
  for (std::string_view text : {"UE5HIf/+",
                                "UE5HIf_-",
                                "UE5H\r\nIf/+\n",
                                "data:image/png;base64,UE5HIf/+",
                                "YQ==",
                                "YQ",
                                "YWI",
                                "",
                                "dat",
                                "data:",
                                "data:;base64,",
                                "Y",
                                "YQ=",
                                "YQ===",
                                "Y=Q=",
                                "YQ==YQ==",
                                "====",
                                "a*bc",
                                "data:image/png,UE5H",
                                "data:;base64",
                                "data:x;base64,UE*",
                                "UE5H If/+ *"}) {
    // Stays empty when the text decodes, so the comparison of messages at the end also catches a
    // failure that appears in only one of the two ways.
    std::string whole;
    Bytes expected;
    try {
      expected = decodeImageBase64(text);
    } catch (const std::invalid_argument& failure) {
      whole = failure.what();
    }
    // Both ends are included, so an empty first piece and an empty second piece are tried as well.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      ImageBase64Decoder decoder;
      // These calls stand outside the try block on purpose of the contract: feed() must hold a
      // failure back until finish() reports it, and an exception here would end the test.
      decoder.feed(text.substr(0, cut));
      decoder.feed(text.substr(cut));
      std::string pieces;
      try {
        decoder.finish();
        EXPECT_EQ(decoder.take(), expected) << text << " cut at " << cut;
      } catch (const std::invalid_argument& failure) {
        pieces = failure.what();
      }
      EXPECT_EQ(pieces, whole) << text << " cut at " << cut;
    }
  }
}

TEST_F(Endpoints, PrinterListAndPaperSizes) {
  host_->answer("printerlist",
                ChannelList{ChannelMap{{"name", "Zébra"}, {"isDefault", true}, {"state", "idle"}}});
  auto printers = call("GET", "/v1/printers");
  EXPECT_EQ(printers.status, 200u);
  // Compared as text, which shows that the host's member order is kept and that é is written as it
  // is, not as an escape.
  EXPECT_EQ(
      printers.body,
      R"({"status":"success","printers":[{"name":"Zébra","isDefault":true,"state":"idle"}]})");
  EXPECT_EQ(*printers.headers.find("content-type"), "application/json; charset=utf-8");

  host_->answer("getPaperSizes",
                ChannelList{ChannelMap{{"name", "A4"}, {"width", 210.0}, {"height", 297.0}}});
  // %C3%A9 is the UTF-8 form of é, so the query has to be percent-decoded before the name goes to
  // the host and into the answer. In that answer 210.0 keeps its ".0": a real is not shortened to
  // an integer.
  auto sizes = call("GET", "/v1/printers/paper-sizes?printer=Z%C3%A9bra");
  EXPECT_EQ(
      sizes.body,
      R"({"status":"success","printer":"Zébra","paperSizes":[{"name":"A4","width":210.0,"height":297.0}]})");
  EXPECT_EQ(host_->calls().back().args, ChannelValue(ChannelMap{{"printerName", "Zébra"}}));

  // Here an empty printer counts as missing, unlike in a print by URL, which accepts one.
  for (const char* target : {"/v1/printers/paper-sizes", "/v1/printers/paper-sizes?printer="}) {
    auto missing = call("GET", target);
    EXPECT_EQ(missing.status, 400u);
    EXPECT_EQ(json(missing), error("Missing printer query parameter"));
  }
}

// An error reported by the host becomes an empty list with status 200, so a client cannot tell it
// from a machine without printers. A reply of the wrong shape is a 500: first a null in place of
// the list, then a printer with a byte array in it.
TEST_F(Endpoints, ListingsAnswerEmptyOnHostErrorsAnd500OnWrongShapes) {
  host_->fail("printerlist", ChannelError("UNAVAILABLE", "spooler stopped"));
  EXPECT_EQ(call("GET", "/v1/printers").body, R"({"status":"success","printers":[]})");
  host_->answer("printerlist", ChannelValue());
  auto absent = call("GET", "/v1/printers");
  EXPECT_EQ(absent.status, 500u);
  EXPECT_EQ(json(absent).at("status"), "error");
  host_->answer("printerlist", ChannelList{ChannelMap{{"name", "P"}, {"icon", Bytes{1, 2}}}});
  EXPECT_EQ(call("GET", "/v1/printers").status, 500u);
}

// Beyond a double's range a number reads as strtod has always read it: an infinity of its sign,
// or the nearest small value.
TEST(QueryNumbers, ReadDecimalRealsAndWholeNumbers) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  using Int64 = std::numeric_limits<std::int64_t>;
  struct Real {
    const char* text;
    std::optional<double> value;
  };
  const Real reals[] = {{"80", 80.0},
                        {" 80 ", 80.0},
                        {"+1.5", 1.5},
                        {"-2", -2.0},
                        {".5", 0.5},
                        {"5.", 5.0},
                        {"1e2", 100.0},
                        {"1.5E-1", 0.15},
                        {"abc", {}},
                        {"", {}},
                        {"1,5", {}},
                        {"NaN", {}},
                        {"Infinity", {}},
                        {"0x10", {}},
                        {"1e", {}},
                        {".", {}},
                        {"--1", {}},
                        {"1e400", kInfinity},
                        {"-1e400", -kInfinity},
                        {"1e-400", 0.0}};
  for (const auto& r : reals)
    EXPECT_EQ(parseDecimalReal(r.text), r.value) << r.text;

  struct Whole {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Whole wholes[] = {{"2", 2},
                          {" 3\t", 3},
                          {"+4", 4},
                          {"-1", -1},
                          {"two", {}},
                          {"2.0", {}},
                          {"", {}},
                          {"+", {}},
                          {"1e3", {}},
                          {"99999999999999999999", {}},
                          {"9223372036854775807", Int64::max()},
                          {"-9223372036854775808", Int64::min()},
                          {"-9223372036854775809", {}}};
  for (const auto& w : wholes)
    EXPECT_EQ(parseWholeNumber(w.text), w.value) << w.text;
}

TEST_F(Endpoints, UrlPrintChecksItsParametersAndPassesNumbersOn) {
  // A parameter that is absent is refused before any download or host call, with one message for
  // either name.
  for (const char* target :
       {"/v1/print/url?printer=P", "/v1/print/url?url=http://x/a.png", "/v1/print/url"}) {
    auto missing = call("GET", target);
    EXPECT_EQ(missing.status, 400u) << target;
    EXPECT_EQ(json(missing), error("Missing url or printer parameter"));
  }

  testing::DownloadServer images([](std::string_view) {
    return testing::ServedAnswer{200, {}, "PNG!"};
  });
  host_->answer("printDocument", ChannelMap{{"status", "success"}, {"message", "queued"}});
  const std::string url = images.url("/labels/a.png");
  // Numbers that cannot be read fall back to the defaults here, where a raw print would answer
  // 500: width=abc gives 101.6 and copies=two gives 1. The height %2080%20 decodes to " 80 " and
  // is read as 80.0. The job name takes a.png from the end of the URL's path.
  auto printed = call(
      "GET", "/v1/print/url?url=" + url + "&printer=Label&width=abc&height=%2080%20&copies=two");
  EXPECT_EQ(printed.status, 200u);
  EXPECT_EQ(printed.body, R"({"status":"success","message":"queued"})");
  EXPECT_EQ(host_->calls().at(0).args,
            ChannelValue(ChannelMap{{"printerName", "Label"},
                                    {"imageBytes", Bytes{'P', 'N', 'G', '!'}},
                                    {"width", 101.6},
                                    {"height", 80.0},
                                    {"copies", 1},
                                    {"jobName", "Remote Print: a.png"}}));

  // Empty url and printer are accepted; the download failure comes back in a 200 answer.
  auto empty = call("GET", "/v1/print/url?url=&printer=");
  EXPECT_EQ(empty.status, 200u);
  EXPECT_EQ(json(empty).at("status"), "error");
  // The count is still 1, from the print above, so the failed download did not reach the host.
  EXPECT_EQ(host_->calls().size(), 1u);
}

// The page options go to the host as the client gave them, and only then (the requests above
// show the map without them); a "dither" of another type is refused like any member.
TEST_F(Endpoints, PageOptionsReachTheHostWhenGiven) {
  testing::DownloadServer images([](std::string_view) {
    return testing::ServedAnswer{200, {}, "PNG!"};
  });
  host_->answer("printDocument", ChannelMap{{"status", "success"}, {"message", "queued"}});
  const std::string url = images.url("/a.png");
  const std::tuple<std::string, std::string, std::optional<std::string>, std::optional<bool>>
      cases[] = {
          {"POST", R"({"image":"UE5HIf/+","printer":"L","rotate":"cw","dither":true})", "cw", true},
          {"POST", R"({"image":"UE5HIf/+","printer":"L","rotate":"sideways","dither":false})",
           "sideways", false},
          {"POST", R"({"image":"UE5HIf/+","printer":"L","rotate":null,"dither":null})",
           std::nullopt, std::nullopt},
          {"GET", "/v1/print/url?url=" + url + "&printer=L&rotate=none&dither=1", "none", true},
          {"GET", "/v1/print/url?url=" + url + "&printer=L&dither=false", std::nullopt, false},
          {"GET", "/v1/print/url?url=" + url + "&printer=L&dither=maybe", std::nullopt,
           std::nullopt},
      };
  for (const auto& [method, request, rotate, dither] : cases) {
    SCOPED_TRACE(request);
    const auto before = host_->calls().size();
    const auto answer =
        method == "POST" ? call("POST", "/v1/print/raw", request) : call("GET", request);
    EXPECT_EQ(answer.status, 200u);
    ASSERT_EQ(host_->calls().size(), before + 1);
    const auto& args = *host_->calls().back().args.get<ChannelMap>();
    const auto* sentRotate = args.find("rotate");
    const auto* sentDither = args.find("dither");
    EXPECT_EQ(sentRotate ? std::optional(*sentRotate->get<std::string>()) : std::nullopt, rotate);
    EXPECT_EQ(sentDither ? std::optional(*sentDither->get<bool>()) : std::nullopt, dither);
  }
  const auto refused =
      call("POST", "/v1/print/raw", R"({"image":"UE5HIf/+","printer":"L","dither":"yes"})");
  EXPECT_EQ(refused.status, 500u);
  EXPECT_NE(refused.body.find("Member \\\"dither\\\" must be a boolean"), std::string::npos)
      << refused.body;
}

// A print by URL downloads with the settings the table was given.
TEST_F(Endpoints, UrlPrintDownloadsWithTheTablesSettings) {
  // The reply is 1048577 bytes, one more than the 1048576 that the limit of 1 MB set below allows.
  testing::DownloadServer images([](std::string_view) {
    return testing::ServedAnswer{200, {}, std::string(1024 * 1024 + 1, 'x')};
  });
  printing::DownloadSettings downloads;
  downloads.maxMegabytes = 1;
  // The constructor has already filled router_ with default settings, so the test starts again
  // from an empty one.
  router_ = http::Router();
  addServiceRoutes(router_, downloads);
  auto answer = call("GET", "/v1/print/url?printer=Label&url=" + images.url("/a.png"));
  EXPECT_EQ(json(answer),
            error("Download is larger than the limit of 1 MB (TOVRA_MAX_DOWNLOAD_MB)"));
  EXPECT_TRUE(host_->calls().empty());
}

}  // namespace
}  // namespace tovra::api
