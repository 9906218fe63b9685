// How the service frames requests on the wire, tried as a hostile or unusual client would:
// oversized bodies, interim answers, transfer codings and request target forms, over raw sockets
// against `tovra --headless`.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <thread>

#include "support/headless.hpp"
#include "support/process_usage.hpp"
#include "support/raw_http.hpp"

namespace tovra::testing {
namespace {

namespace http = boost::beast::http;

// 1 MiB, 1,048,576 bytes. It has to agree with the TOVRA_MAX_BODY_MB value the fixture starts the
// service with, since the tests work out their sizes around it.
constexpr std::size_t kLimit = 1024 * 1024;

// One complete answer from the bytes a server sent.
Response parse(const std::string& bytes) {
  http::response_parser<http::string_body> parser;
  // An eager parser goes on from the header into the body within one put(); otherwise it would
  // stop after the header.
  parser.eager(true);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(bytes), ec);
  // A body without a length ends where the connection does, so the parser is told that no more
  // bytes will come. For an answer cut short this sets ec.
  if (!ec && !parser.is_done()) parser.put_eof(ec);
  EXPECT_FALSE(ec) << ec.message() << "\n" << bytes.substr(0, 300);
  return parser.release();
}

// Chunk sizes are written in hexadecimal without a prefix: 1,048,566 becomes "fffff6".
std::string hex(std::size_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", n);
  return text;
}

// A JSON body of exactly `size` bytes that names a printer but no image.
std::string bodyOfSize(std::size_t size) {
  // The opening takes 22 bytes and the closing 2, so a size of 100 gets 76 bytes of padding. Sizes
  // below 24 are not allowed: the subtraction would wrap round and the string constructor throw.
  // The body is valid JSON only when read to its last byte.
  const std::string open = R"({"printer":"L","pad":")";
  const std::string close = R"("})";
  return open + std::string(size - open.size() - close.size(), 'x') + close;
}

class HeadlessFraming : public ::testing::Test {
 protected:
  // The limit is lowered to 1 MiB so that the tests can reach it with bodies small enough to send.
  static void SetUpTestSuite() { service_ = new Headless({}, {{"TOVRA_MAX_BODY_MB", "1"}}); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(service_->port(), 0) << service_->statusLine() << service_->process().errText();
  }

  static unsigned short port() { return service_->port(); }
  // Leaves the head open after the key header: the caller adds any further fields and the blank
  // line that ends it.
  static std::string head(const std::string& method, const std::string& target) {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + service_->keyHeader();
  }
  static std::string logLine(const std::string& status, const std::string& pathAndQuery) {
    return service_->waitForLogLine(status, pathAndQuery);
  }

  static Headless* service_;
};
Headless* HeadlessFraming::service_ = nullptr;

TEST_F(HeadlessFraming, BodiesOverTheLimitAre413AndEndOnlyTheirConnection) {
  const std::string print = head("POST", "/v1/print/raw");
  const std::string chunked = print + "Transfer-Encoding: chunked\r\n\r\n";
  // Ten bytes below the limit. The chunk announced after it is hex 100, 256 bytes, which would
  // bring the body to 1,048,822 and so past the limit, although neither chunk is too large alone.
  const std::string underLimit(kLimit - 10, 'x');
  struct Case {
    const char* name;
    std::string request;
  };
  // The requests stop at or soon after the size that is too large, so the refusal must come from
  // the announcement and not from counting received bytes. The same digits mean 40,000,000,000
  // bytes as a Content-Length but 4 TiB as a chunk size, which is hexadecimal.
  const Case cases[] = {
      {"announced tens of gigabytes", print + "Content-Length: 40000000000\r\n\r\n{\"image\":\""},
      {"announced one byte over", print + "Content-Length: " + std::to_string(kLimit + 1) +
                                      "\r\nExpect: 100-continue\r\n\r\n"},
      {"one chunk announcing terabytes", chunked + "40000000000\r\n"},
      {"a second chunk passing the limit",
       chunked + hex(underLimit.size()) + "\r\n" + underLimit + "\r\n100\r\n"},
  };
  for (const auto& c : cases) {
    RawConnection connection(port());
    connection.send(c.request);
    const std::string bytes = connection.readToClose();
    EXPECT_TRUE(connection.closedByServer()) << c.name;
    // The answer is final at once: no "100 Continue" for a body that will not be read.
    if (!bytes.starts_with("HTTP/1.1 413 Payload Too Large\r\n")) {
      ADD_FAILURE() << c.name << ":\n" << bytes << "\n" << service_->process().errText();
      // Parsing bytes that do not start with the expected status line would only add confusing
      // failures, so the loop goes on to the next case.
      continue;
    }
    auto answer = parse(bytes);
    EXPECT_EQ(answer[http::field::content_type], "text/plain") << c.name;
    EXPECT_EQ(answer.body(), "Payload Too Large") << c.name;
    EXPECT_FALSE(answer.keep_alive()) << c.name;
  }
  EXPECT_NE(service_->process().errText().find("Payload Too Large"), std::string::npos);

  // The service lives on, and a body of exactly the limit is read, sent whole or in chunks.
  const std::string body = bodyOfSize(kLimit);
  // The two halves of 524,288 bytes are each far below the limit and add up to exactly the limit,
  // so the sum over the chunks is tested at its edge.
  const std::string half = body.substr(0, kLimit / 2);
  const std::string rest = body.substr(kLimit / 2);
  for (const std::string& request :
       {print + "Content-Length: " + std::to_string(kLimit) + "\r\n\r\n" + body,
        chunked + hex(half.size()) + "\r\n" + half + "\r\n" + hex(rest.size()) + "\r\n" + rest +
            "\r\n0\r\n\r\n"}) {
    auto answers = exchange(port(), request);
    ASSERT_EQ(answers.size(), 1u);
    // The route's own complaint about the missing image, in place of a 413, shows that the body
    // was accepted and parsed as a whole.
    EXPECT_EQ(answers[0].result_int(), 400);
    EXPECT_EQ(answers[0].body(),
              R"({"status":"error","message":"Missing image (base64) or printer"})");
  }
}

// A chunk line (size and extensions) or a trailer that never ends is not buffered: past its bound
// the request is refused and its connection closed, however long the client goes on sending.
TEST_F(HeadlessFraming, EndlessChunkLinesAndTrailersAreCutOff) {
  const std::string chunked = head("POST", "/v1/print/raw") + "Transfer-Encoding: chunked\r\n\r\n";
  const struct {
    const char* name;
    std::string start;
    char filler;
  } cases[] = {
      {"chunk extension", chunked + "1;ext=", 'x'},
      {"chunk-size line of zeros", chunked, '0'},
      {"trailer", chunked + "1\r\nx\r\n0\r\nX-Trailer: ", 't'},
  };
  constexpr std::size_t kOffered = 24 * 1024 * 1024;
  const std::string piece(1024 * 1024, '\0');
  const pid_t pid = service_->process().pid();
  for (const auto& c : cases) {
    const std::uint64_t peakBefore = peakResidentBytes(pid);
    RawConnection connection(port());
    ASSERT_TRUE(connection.send(c.start)) << c.name;
    std::size_t sent = 0;
    const std::string filler(piece.size(), c.filler);
    while (sent < kOffered && connection.send(filler))
      sent += filler.size();
    connection.readToClose();
    EXPECT_TRUE(connection.closedByServer()) << c.name;
    EXPECT_LT(sent, kOffered) << c.name << ": the service took every byte";
    // The kernel's counters behind VmHWM are kept per thread and may read a little lower later.
    EXPECT_LT(std::max(peakResidentBytes(pid), peakBefore) - peakBefore, 8u * 1024 * 1024)
        << c.name;
  }
  EXPECT_NE(
      service_->process().errText().find("the trailer of the body is longer than 65536 bytes"),
      std::string::npos);

  // A complete trailer with a field over the bound: one answer, and the request pipelined behind
  // it is not read as a request of its own.
  const std::string bigTrailer = chunked + "1\r\nx\r\n0\r\nX-Big: " + std::string(70'000, 'b') +
                                 "\r\n\r\nOPTIONS /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const auto answers = exchange(port(), bigTrailer, 2);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result_int(), 400);
  EXPECT_EQ(answers[0].body(), "Bad Request");
  EXPECT_FALSE(answers[0].keep_alive());
}

// A head arrives in pieces, or too large, or malformed: the first is served, the others get
// their answer and the connection ends.
TEST_F(HeadlessFraming, HeadsAreReadWholeAndRefusedWhenTooLargeOrMalformed) {
  RawConnection pieces(port());
  const std::string preflight = "OPTIONS /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // The 45 bytes go out as six pieces of seven and one of three, with pauses that make separate
  // reads likely. The closing CR LF CR LF is itself split after its first byte, so its end has to
  // be found across two pieces.
  for (std::size_t at = 0; at < preflight.size(); at += 7) {
    ASSERT_TRUE(pieces.send(preflight.substr(at, 7)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::string served = pieces.readUntil("\r\n\r\n");
  EXPECT_TRUE(served.starts_with("HTTP/1.1 200 OK\r\n")) << served;

  // The padding alone is 70,000 bytes, more than the 65,536 of 64 KiB. The other case is short and
  // complete but has no valid request line, so size plays no part in its 400.
  const struct {
    const char* name;
    std::string request;
    unsigned status;
    const char* body;
  } cases[] = {
      {"head over 64 KiB",
       "GET /status HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(70'000, 'p') + "\r\n\r\n", 431,
       "Request Header Fields Too Large"},
      {"no request line", "\x01\x02 nonsense\r\n\r\n", 400, "Bad Request"},
  };
  for (const auto& c : cases) {
    RawConnection connection(port());
    connection.send(c.request);
    const std::string bytes = connection.readToClose();
    const Response answer = parse(bytes);
    EXPECT_EQ(answer.result_int(), c.status) << c.name;
    EXPECT_EQ(answer.body(), c.body) << c.name;
    EXPECT_FALSE(answer.keep_alive()) << c.name;
    EXPECT_TRUE(connection.closedByServer()) << c.name;
  }
}

// A body is read up to its end and no further, however it is framed and whatever its size: the
// request pipelined behind it is answered next.
TEST_F(HeadlessFraming, APipelinedRequestFollowsEveryBody) {
  const std::string print = head("POST", "/v1/print/raw");
  const std::string preflight = "OPTIONS /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string small = bodyOfSize(100);
  const std::string large = bodyOfSize(kLimit - 1000);
  std::string chunks;
  // 1,047,576 bytes make fourteen chunks of 70,000 and a last one of 67,576. substr() cuts the
  // last piece at the end of the body, and each size line is taken from the piece's real length.
  for (std::size_t at = 0; at < large.size(); at += 70'000) {
    const std::string piece = large.substr(at, 70'000);
    chunks += hex(piece.size()) + "\r\n" + piece + "\r\n";
  }
  const struct {
    const char* name;
    std::string request;
  } cases[] = {
      {"small", print + "Content-Length: 100\r\n\r\n" + small},
      {"large", print + "Content-Length: " + std::to_string(large.size()) + "\r\n\r\n" + large},
      {"chunked", print + "Transfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    // Body and preflight are sent together, so the service may already hold bytes of the second
    // request when it finishes the first.
    auto answers = exchange(port(), c.request + preflight, 2);
    ASSERT_EQ(answers.size(), 2u) << c.name;
    EXPECT_EQ(answers[0].body(),
              R"({"status":"error","message":"Missing image (base64) or printer"})")
        << c.name;
    // The preflight is recognised only if the body ended at the right byte. One byte too many or
    // too few would spoil its request line.
    EXPECT_EQ(answers[1].result_int(), 200) << c.name;
    EXPECT_EQ(answers[1][http::field::access_control_allow_origin], "*") << c.name;
  }
}

TEST_F(HeadlessFraming, ExpectContinueIsAnsweredWhenARouteReadsTheBody) {
  const std::string body = R"({"printer":"Label"})";
  RawConnection connection(port());
  // Sends the head alone and holds the body back until the interim answer has come, as a client
  // using Expect does.
  connection.send(head("POST", "/v1/print/raw") + "Expect: 100-continue\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n");
  // Compares the whole text, so the interim answer may carry no fields of its own.
  EXPECT_EQ(connection.readUntil("\r\n\r\n", std::chrono::seconds(3)),
            "HTTP/1.1 100 Continue\r\n\r\n");
  connection.send(body);
  const std::string answerHead = connection.readUntil("\r\n\r\n");
  EXPECT_TRUE(answerHead.starts_with("HTTP/1.1 400 Bad Request\r\n")) << answerHead;

  // A body that no route reads gets the final answer without an interim one.
  RawConnection unread(port());
  // The five announced bytes are never sent, so the service has to answer without waiting for
  // them.
  unread.send(head("POST", "/nothing") + "Expect: 100-continue\r\nContent-Length: 5\r\n\r\n");
  const std::string final = unread.readUntil("\r\n\r\n");
  EXPECT_TRUE(final.starts_with("HTTP/1.1 404 Not Found\r\n")) << final;
}

TEST_F(HeadlessFraming, TransferCodingNotEndingInChunkedIs400AndCloses) {
  // What follows the head would be taken as the next request if the body were taken as empty.
  const std::string smuggled = head("GET", "/status") + "\r\n";
  // In these codings chunked is missing or not last, so the end of the body cannot be told. The
  // last entry adds a Content-Length, which must not be used as a way out.
  for (const char* fields :
       {"Transfer-Encoding: gzip\r\n", "Transfer-Encoding: chunked, gzip\r\n",
        "Transfer-Encoding: identity\r\n", "Transfer-Encoding: gzip\r\nContent-Length: 5\r\n"}) {
    RawConnection connection(port());
    connection.send(head("POST", "/nothing") + fields + "\r\n" + smuggled);
    const std::string bytes = connection.readToClose();
    EXPECT_TRUE(connection.closedByServer()) << fields;
    EXPECT_TRUE(bytes.starts_with("HTTP/1.1 400 Bad Request\r\n")) << fields << bytes;
    // The search starts at 1 to pass over the status line at 0; another match would be a second
    // answer, given to the bytes behind the head.
    EXPECT_EQ(bytes.find("HTTP/1.1", 1), std::string::npos) << fields << bytes;
  }
}

TEST_F(HeadlessFraming, AbsoluteFormTargetsAndAsteriskPreflightAreServed) {
  // In the absolute form the request line holds the full URI, scheme and host included, and the
  // route has to be found from its path.
  const std::string origin = "http://127.0.0.1:" + std::to_string(port());
  auto status = exchange(port(), head("GET", origin + "/status") + "\r\n");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].result_int(), 200);
  EXPECT_EQ(status[0].body(),
            R"({"status":"active","product":"Tovra SaaS Engine","version":"1.0.0"})");
  // The request is logged by its path alone, without the origin.
  EXPECT_FALSE(logLine("200", "/status").empty());

  // The query comes from the URI too.
  auto sizes = exchange(port(), head("GET", origin + "/v1/printers/paper-sizes?printer=") + "\r\n");
  ASSERT_EQ(sizes.size(), 1u);
  // The path led to the paper size route, which treats an empty printer value as a missing one.
  EXPECT_EQ(sizes[0].result_int(), 400);
  EXPECT_EQ(sizes[0].body(), R"({"status":"error","message":"Missing printer query parameter"})");

  // The target "*" names no path, yet the request is answered like any preflight: without a key,
  // with the CORS header and an empty body.
  auto preflight = exchange(port(), "OPTIONS * HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_EQ(preflight.size(), 1u);
  EXPECT_EQ(preflight[0].result_int(), 200);
  EXPECT_EQ(preflight[0]["Access-Control-Allow-Origin"], "*");
  EXPECT_EQ(preflight[0][http::field::content_length], "0");
  EXPECT_FALSE(logLine("200", "*").empty());
}

}  // namespace
}  // namespace tovra::testing
