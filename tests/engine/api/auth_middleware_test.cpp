// The API key gate in front of a stand-in router, with keys checked against a local account
// server.
#include "engine/api/auth_middleware.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>

#include "support/account_server.hpp"
#include "support/console_capture.hpp"
#include "support/key_maker.hpp"
#include "support/run_coroutine.hpp"

namespace tovra {
namespace {

using namespace std::chrono_literals;
using net::connectivity::Kind;
using testing::AccountServerFixture;
using testing::ConsoleCapture;
using testing::KeyMaker;

class Gate : public ::testing::Test {
 protected:
  // Answers the request through the gate; the inner handler stands for the router.
  http::Answer answer(const keys::ServerService& keys, http::Headers headers) {
    auto inner = [this](http::Request&) -> asio::awaitable<http::Answer> {
      ++routed;
      co_return http::Answer::text(404, "Route not found");
    };
    const http::Handler gated = api::authMiddleware(keys)(inner);
    http::Request request("GET", "/nowhere", "", {}, std::move(headers),
                          [this]() -> asio::awaitable<std::string> {
                            ++bodyReads;
                            co_return std::string();
                          });
    return testing::runCoroutine(gated(request));
  }

  keys::ServerService keys(std::vector<Kind> kinds = {Kind::ethernet}) const {
    return keys::ServerService(
        {maker.appKey, server.host(), server.caFile()},
        [kinds]() -> asio::awaitable<std::vector<Kind>> { co_return kinds; }, 2s);
  }

  static http::Headers withKey(std::string_view name, std::string_view value) {
    http::Headers headers;
    headers.set(name, value);
    return headers;
  }

  // The body is compared as text, so member order and spacing count. The message goes in unescaped
  // and must hold no quotes or backslashes.
  static std::string refusal(std::string_view message) {
    return R"({"status":"unauthorized","message":")" + std::string(message) + R"("})";
  }

  void expectNoSecretIn(const ConsoleCapture& console, const std::string& apiKey) const {
    for (const auto& lines : {console.out(), console.err()})
      for (const auto& line : lines) {
        // The search leaves out the first seven characters of the app key, so a line that shows
        // the rest without them is caught as well.
        EXPECT_EQ(line.find(maker.appKey.substr(7)), std::string::npos) << line;
        // An empty string is found at position 0 of any line, so without this check the EmptyKey
        // case would fail on its first line.
        if (!apiKey.empty()) {
          EXPECT_EQ(line.find(apiKey), std::string::npos) << line;
        }
      }
  }

  KeyMaker maker;
  AccountServerFixture server;
  int routed = 0;
  int bodyReads = 0;
};

// A request without the header is turned away before the service is used: no status line is
// printed and the account server gets nothing. A header with an empty value is another matter and
// does reach the server, as the EmptyKey case shows.
TEST_F(Gate, AMissingKeyIsRefusedWithoutAskingAnyone) {
  ConsoleCapture console;
  const auto answer = this->answer(keys(), {});
  EXPECT_EQ(answer.status, 401u);
  EXPECT_EQ(answer.body, refusal("Missing API Key"));
  ASSERT_NE(answer.headers.find("X-Tovra-Engine"), nullptr);
  EXPECT_EQ(*answer.headers.find("content-type"), "application/json");
  EXPECT_TRUE(console.out().empty());
  EXPECT_TRUE(server.received().empty());
  EXPECT_EQ(routed, 0);
}

TEST_F(Gate, AConfirmedKeyReachesTheRouterWhateverTheHeaderSpelling) {
  server.acceptTokens({"good-token"});
  const std::string apiKey = maker.forToken("good-token");
  // Each round builds a new service and a new capture, while the fixture's counter and server
  // carry on. Three requests at the server therefore mean one question for each spelling.
  for (const char* name : {"x-api-key", "X-API-KEY", "X-Api-Key"}) {
    ConsoleCapture console;
    const auto answer = this->answer(keys(), withKey(name, apiKey));
    EXPECT_EQ(answer.status, 404u) << name;
    EXPECT_EQ(answer.body, "Route not found");
    EXPECT_EQ(console.out(), std::vector<std::string>{"api key status true"});
    expectNoSecretIn(console, apiKey);
  }
  EXPECT_EQ(routed, 3);
  ASSERT_EQ(server.received().size(), 3u);
  EXPECT_EQ(server.received()[0].body, R"({"token":"good-token"})");
}

// One way for a key to be refused, with the console lines and the server request it must leave
// behind. The key is a function because the table is built before the fixture whose KeyMaker has
// to make it.
struct Refusal {
  const char* name;
  std::function<std::string(const KeyMaker&)> key;
  std::vector<Kind> connection;
  bool serverUp;
  std::vector<std::string> lines;  // "Error " lines are matched by their prefix
  std::string tokenSent;           // when the account server is asked
};

// Test listings show the case's name rather than its bytes.
void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

class GateRefuses : public Gate, public ::testing::WithParamInterface<Refusal> {};

TEST_P(GateRefuses, WithInvalidKeyOrToken) {
  const auto& c = GetParam();
  server.acceptTokens({"good-token"});
  const std::string apiKey = c.key(maker);
  std::unique_ptr<AccountServerFixture> elsewhere;
  auto service = keys(c.connection);
  if (!c.serverUp) {
    // A server that is gone: its port refuses connections.
    unsigned short port = 0;
    { port = AccountServerFixture().port(); }
    service = keys::ServerService(
        {maker.appKey, "localhost:" + std::to_string(port), ""},
        [k = c.connection]() -> asio::awaitable<std::vector<Kind>> { co_return k; });
  }

  ConsoleCapture console;
  const auto answer = this->answer(service, withKey("x-api-key", apiKey));

  EXPECT_EQ(answer.status, 401u);
  EXPECT_EQ(answer.body, refusal("Invalid Tovra API Key or Token"));
  EXPECT_EQ(routed, 0);
  ASSERT_EQ(console.out().size(), c.lines.size()) << ::testing::PrintToString(console.out());
  for (std::size_t i = 0; i < c.lines.size(); ++i)
    EXPECT_TRUE(console.out()[i].starts_with(c.lines[i])) << console.out()[i];
  expectNoSecretIn(console, apiKey);
  if (c.tokenSent.empty()) {
    EXPECT_TRUE(server.received().empty());
  } else {
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].body, c.tokenSent);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GateRefuses,
    // A key that holds no token is refused without asking the account server.
    ::testing::Values(Refusal{"EmptyKey",
                              [](auto&) { return std::string(); },
                              {Kind::ethernet},
                              true,
                              {"Decryption failed: ", "api key status false"},
                              ""},
                      Refusal{"EmptyToken",
                              [](auto& m) { return m.forToken(""); },
                              {Kind::ethernet},
                              true,
                              {"api key status false"},
                              ""},
                      Refusal{"RefusedToken",
                              [](auto& m) { return m.forToken("bad-token"); },
                              {Kind::ethernet},
                              true,
                              {"api key status false"},
                              R"({"token":"bad-token"})"},
                      Refusal{"UndecodableKey",
                              [](auto&) { return std::string("bm90IGEga2V5"); },
                              {Kind::wifi},
                              true,
                              {"Decryption failed: ", "api key status false"},
                              ""},
                      Refusal{"Offline",
                              [](auto& m) { return m.forToken("good-token"); },
                              {},
                              true,
                              {"api key status false"},
                              ""},
                      Refusal{"ServerDown",
                              [](auto& m) { return m.forToken("good-token"); },
                              {Kind::ethernet},
                              false,
                              {"Error connecting to the account server localhost:",
                               "api key status false"},
                              ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Success codes such as 201 and 204 count as refusals too, so a check for the 2xx range would be
// too wide.
TEST_F(Gate, RefusalsFromTheServerOtherThan200AreRefusals) {
  for (unsigned status : {201u, 204u, 403u, 500u}) {
    server.answer({status, "{}"});
    ConsoleCapture console;
    EXPECT_EQ(this->answer(keys(), withKey("x-api-key", maker.forToken("t"))).status, 401u);
    EXPECT_EQ(console.out(), std::vector<std::string>{"api key status false"}) << status;
  }
}

// One account server call at a time and one check waiting for it: while the account server holds
// the first call unanswered, a third check is answered 503 at once. The short deadline frees the
// call; the waiting check then makes the second call.
TEST_F(Gate, ChecksBeyondTheCallsAndTheirWaitingPlacesAreBusy) {
  server.answer(testing::silentReply());
  keys::AccountSettings settings{maker.appKey, server.host(), server.caFile()};
  settings.concurrentCalls = 1;
  settings.waitingChecks = 1;
  const keys::ServerService service(
      settings,
      []() -> asio::awaitable<std::vector<Kind>> { co_return std::vector{Kind::ethernet}; }, 300ms);
  const http::Handler gated =
      api::authMiddleware(service)([](http::Request&) -> asio::awaitable<http::Answer> {
        co_return http::Answer::text(404, "");
      });

  ConsoleCapture console;
  asio::io_context io;
  std::deque<http::Request> requests;
  std::vector<std::optional<http::Answer>> answers(3);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    requests.emplace_back("GET", "/nowhere", "", http::QueryParameters{},
                          withKey("x-api-key", maker.forToken("token-" + std::to_string(i))),
                          []() -> asio::awaitable<std::string> { co_return std::string(); });
    asio::co_spawn(io, gated(requests.back()), [&answers, i](std::exception_ptr, http::Answer a) {
      answers[i] = std::move(a);
    });
  }
  while (!answers[2])
    io.run_one();
  EXPECT_EQ(answers[2]->status, 503u);
  EXPECT_EQ(
      answers[2]->body,
      R"({"status":"error","message":"Too many API keys are being checked; try again shortly"})");
  EXPECT_EQ(service.calls().runningNow(), 1u);
  EXPECT_EQ(service.calls().waitingNow(), 1u);
  EXPECT_TRUE(console.out().empty()) << ::testing::PrintToString(console.out());

  io.run();
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(answers[i]->status, 401u) << i;
  ASSERT_EQ(server.received().size(), 2u);
  EXPECT_EQ(server.received()[1].body, R"({"token":"token-1"})");
  EXPECT_EQ(service.calls().runningNow(), 0u);
  const auto lines = console.out();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "api key status false"), 2);
}

// Covers the three ways through the gate: no key, a refused key and a confirmed one. The inner
// handler reads no body either, so the count must stay at zero even when the request is routed.
TEST_F(Gate, NeverReadsTheRequestBody) {
  server.acceptTokens({"good-token"});
  ConsoleCapture console;
  this->answer(keys(), {});
  this->answer(keys(), withKey("x-api-key", maker.forToken("bad-token")));
  this->answer(keys(), withKey("x-api-key", maker.forToken("good-token")));
  EXPECT_EQ(bodyReads, 0);
}

}  // namespace
}  // namespace tovra
