// The print service as a client meets it: `tovra --headless` over real sockets.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <fstream>
#include <string>
#include <vector>

#include "support/headless.hpp"
#include "support/raw_http.hpp"

namespace tovra::testing {
namespace {

namespace http = boost::beast::http;

// Exact header values, so a change to the service's CORS answer, even in the order of the listed
// methods, has to be repeated here.
const char* const kCors[][2] = {
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
    {"Access-Control-Allow-Headers", "Origin, Content-Type, x-api-key, Authorization"},
};

// Checks the whole table one way or the other. Absence is tested with find because operator[]
// yields an empty string for a missing field, which could not be told from a field sent empty.
void expectCors(const Response& answer, bool present) {
  for (const auto& [name, value] : kCors) {
    if (present)
      EXPECT_EQ(answer[name], value) << name;
    else
      EXPECT_EQ(answer.find(name), answer.end()) << name;
  }
}

// The tests share one service process, started before the first test and stopped after the last.
// Its output therefore accumulates across them: a search of the logs can also meet lines that
// earlier requests caused, so a test that needs its own line should use a target of its own.
class HeadlessService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new Headless(); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    // Port 0 stands for a service that did not start. A fatal failure in SetUp keeps the test body
    // from running, and the message carries what the process printed.
    ASSERT_NE(service_->port(), 0) << service_->statusLine() << service_->process().errText();
  }

  // Sends one request and returns its one answer. The flag list tells exchange which answers
  // belong to HEAD requests. With no answer the count check has already failed the test, and the
  // empty Response merely lets it go on; its default status is 200, so a passing status check
  // after that means nothing.
  static Response one(const std::string& method, const std::string& target,
                      std::string headers = "", const std::string& body = "") {
    auto answers = exchange(service_->port(), requestText(method, target, headers, body), 1,
                            {method == "HEAD"});
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? Response{} : answers.front();
  }
  static std::string key() { return service_->keyHeader(); }
  static std::string logLine(const std::string& status, const std::string& pathAndQuery) {
    return service_->waitForLogLine(status, pathAndQuery);
  }

  static Headless* service_;
};
Headless* HeadlessService::service_ = nullptr;

TEST_F(HeadlessService, PreflightIsAnsweredWithoutAKey) {
  auto answer = one("OPTIONS", "/v1/print/raw?preflight=1");
  EXPECT_EQ(answer.result_int(), 200);
  EXPECT_EQ(answer.body(), "");
  EXPECT_EQ(answer[http::field::content_length], "0");
  expectCors(answer, true);
  // The private-network header is sent on request and not by default; the second preflight below
  // asks for it.
  EXPECT_EQ(answer.find("Access-Control-Allow-Private-Network"), answer.end());
  EXPECT_FALSE(logLine("200", "/v1/print/raw?preflight=1").empty());

  auto privateNetwork =
      one("OPTIONS", "/status", "Access-Control-Request-Private-Network: true\r\n");
  EXPECT_EQ(privateNetwork["Access-Control-Allow-Private-Network"], "true");
  expectCors(privateNetwork, true);
}

TEST_F(HeadlessService, StatusAnswersWithServiceAndCorsHeaders) {
  auto answer = one("GET", "/status", key());
  EXPECT_EQ(answer.result_int(), 200);
  EXPECT_EQ(answer.body(),
            R"({"status":"active","product":"Tovra SaaS Engine","version":"1.0.0"})");
  EXPECT_EQ(answer[http::field::content_type], "application/json");
  EXPECT_EQ(answer["X-Tovra-Engine"], "v1.0.0");
  // The length of the JSON text above in bytes: 19 for the status member with its brace and comma,
  // 30 for the product, 18 for the version and closing brace.
  EXPECT_EQ(answer[http::field::content_length], "67");
  // A missing field reads as an empty string, so these two lines check presence without fixing a
  // value that changes or does not matter.
  EXPECT_NE(answer[http::field::date], "");
  EXPECT_NE(answer["X-Powered-By"], "");
  expectCors(answer, true);

  auto head = one("HEAD", "/status", key());
  EXPECT_EQ(head.result_int(), 200);
  // HEAD announces 0 here, not the 67 bytes that GET would send.
  EXPECT_EQ(head[http::field::content_length], "0");
  EXPECT_EQ(head["X-Tovra-Engine"], "v1.0.0");
  EXPECT_EQ(head.body(), "");

  // A lower-case method still reaches the GET route, unlike the lower-case options in the next
  // test.
  auto lower = one("get", "/status", key());
  EXPECT_EQ(lower.result_int(), 200);
  EXPECT_FALSE(logLine("200", "/status").empty());
}

TEST_F(HeadlessService, UnknownRoutesAnswer404) {
  // Three of the cases miss a served route by one detail: a trailing slash, the method, or letter
  // case. A known path with the wrong method is a 404 too, not a 405.
  for (auto [method, target] : {std::pair{"GET", "/nothing"},
                                {"GET", "/status/"},
                                {"POST", "/status"},
                                {"GET", "/STATUS"}}) {
    auto answer = one(method, target, key());
    EXPECT_EQ(answer.result_int(), 404) << method << " " << target;
    EXPECT_EQ(answer.body(), "Route not found");
    EXPECT_EQ(answer[http::field::content_length], "15");
    expectCors(answer, true);
  }
  // A lower-case options is no preflight: it goes through the chain like any other method.
  auto options = one("options", "/status", key());
  EXPECT_EQ(options.result_int(), 404);
}

TEST_F(HeadlessService, UndecodableTargetIs400WithoutCorsOrLogLine) {
  // "%zz" is no valid percent escape, since z is not a hexadecimal digit. The key is sent so that
  // the refusal can be put down to the target alone.
  auto answer = one("GET", "/v1/printers/paper-sizes?printer=%zz", key());
  EXPECT_EQ(answer.result_int(), 400);
  EXPECT_EQ(answer.body(), "Bad Request");
  EXPECT_EQ(answer[http::field::content_type], "text/plain");
  expectCors(answer, false);
  // The error entry reaches standard error; no request log line is written.
  for (int i = 0;
       i < 50 && service_->process().errText().find("Error parsing request.") == std::string::npos;
       ++i) {
    // Standard error arrives through another process, possibly after the answer, so it is polled
    // for up to 50 times 100 ms, about 5 seconds. On running out of time the loop just ends, and
    // the expectations below report the text.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto err = service_->process().errText();
  EXPECT_NE(err.find("ERROR - "), std::string::npos) << err;
  EXPECT_NE(err.find("Error parsing request."), std::string::npos) << err;
  // No other request of this suite uses this target, so a match could come from this one alone.
  for (const auto& line : service_->process().outLines())
    EXPECT_EQ(line.find("printer=%zz"), std::string::npos) << line;

  // A request line without target or version cannot go through requestText, so the bytes are sent
  // as they stand and the raw answer is compared by its start.
  auto malformed = exchangeRaw(service_->port(), "BROKEN\r\n\r\n");
  EXPECT_TRUE(malformed.starts_with("HTTP/1.1 400 Bad Request\r\n")) << malformed;
}

TEST_F(HeadlessService, PipelinedRequestsAreAnsweredInOrder) {
  const std::string requests = requestText("GET", "/status", key()) +
                               requestText("HEAD", "/status", key()) +
                               requestText("GET", "/nothing", key()) + requestText("OPTIONS", "/x");
  // The flags match the requests by position, so the second answer is read as one to HEAD. The
  // expectations tell the four apart: 67 bytes, an empty HEAD, a 404, then a 200 for a preflight
  // sent without a key.
  auto answers = exchange(service_->port(), requests, 4, {false, true, false, false});
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0].body().size(), 67u);
  EXPECT_EQ(answers[1][http::field::content_length], "0");
  EXPECT_EQ(answers[2].result_int(), 404);
  EXPECT_EQ(answers[3].result_int(), 200);
  EXPECT_EQ(answers[3][http::field::content_length], "0");
}

TEST_F(HeadlessService, UnreadBodyEndsTheConnectionAfterTheAnswer) {
  auto answer = one("POST", "/nothing", key(), std::string(100, 'x'));
  EXPECT_EQ(answer.result_int(), 404);
  // The 100 body bytes were not consumed by a route; on a connection kept open they would stand
  // where the next request is expected.
  EXPECT_FALSE(answer.keep_alive());
}

TEST(HeadlessProcess, TakenPortFailsAndSignalsStopCleanly) {
  boost::asio::io_context io;
  // Binding to port 0 lets the system pick a free port, and the acceptor goes on listening there.
  // It must outlive the refused service below, or the port would be free again.
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::tcp::v4(), 0});
  const auto port = std::to_string(taken.local_endpoint().port());
  {
    Headless refused({"--port", port});
    EXPECT_EQ(refused.statusLine(),
              "Error: Port " + port + " is already in use (Address already in use).");
    EXPECT_NE(refused.process().wait(), 0);
  }
  // 2 is SIGINT and 15 is SIGTERM; after either one the service has to exit with status 0.
  for (int signal : {2, 15}) {
    Headless service;
    ASSERT_NE(service.port(), 0);
    EXPECT_EQ(service.process().stop(signal), 0) << "signal " << signal;
  }
}

// The operator console's toolkit is for the console alone: a headless agent that maps it holds
// twice the memory it needs.
TEST(HeadlessProcess, MapsNoLibraryOfTheConsolesToolkit) {
  Headless service;
  ASSERT_NE(service.port(), 0);
  // The kernel lists each mapped file here by path. The service must still be running when this is
  // read, and the port check above shows it got through its start.
  std::ifstream maps("/proc/" + std::to_string(service.process().pid()) + "/maps");
  std::string line;
  std::vector<std::string> toolkit;
  while (std::getline(maps, line))
    if (line.find("libQt") != std::string::npos) toolkit.push_back(line);
  // front() on an empty vector would be undefined, but the streamed message is evaluated only when
  // the expectation fails, and then there is at least one entry.
  EXPECT_TRUE(toolkit.empty()) << toolkit.front();
}

// --port takes a whole number from 0 to 65535, blanks before it and a sign allowed; anything else
// ends the program with the usage text.
TEST(HeadlessProcess, PortIsAWholeNumberUpTo65535) {
  struct Case {
    const char* text;
    bool taken;
  };
  // Every accepted text means 0, so the system picks a free port and no case depends on a certain
  // port being unused. Among the refused, "-1" has an allowed sign but lies below the range, "0 "
  // has its blank behind the number, and the row of nines does not fit in 64 bits.
  const Case cases[] = {{"0", true},      {"+0", true},    {"-0", true},
                        {" \t0", true},   {"000", true},   {"", false},
                        {"65536", false}, {"-1", false},   {"99999999999999999999", false},
                        {"0 ", false},    {"0x10", false}, {"+-0", false},
                        {"abc", false},   {"0.0", false}};
  for (const auto& c : cases) {
    // The quotes make the empty text and the blanks visible in a failure message.
    SCOPED_TRACE('"' + std::string(c.text) + '"');
    Headless service({"--port", c.text});
    if (c.taken) {
      EXPECT_NE(service.port(), 0) << service.process().errText();
      EXPECT_EQ(service.process().stop(), 0);
    } else {
      // Waiting first means the process has ended before its error text is read. The status must
      // be exactly 2, where the taken port above may give any non-zero one.
      EXPECT_EQ(service.process().wait(), 2);
      EXPECT_TRUE(
          service.process().errText().starts_with("tovra: --port needs a number from 0 to 65535\n"))
          << service.process().errText();
    }
  }
}

}  // namespace
}  // namespace tovra::testing
