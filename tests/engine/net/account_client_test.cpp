// The account verification client against a local HTTPS account server.
#include "engine/net/account_client.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <optional>

#include "support/account_server.hpp"
#include "support/ports.hpp"
#include "support/run_coroutine.hpp"

namespace tovra {

// The text goes through GoogleTest's string printer, which adds quotes and escapes unprintable
// bytes, so an empty or binary body stays readable in a failure message.
void PrintTo(const net::AccountAnswer& answer, std::ostream* os) {
  *os << answer.status << " " << ::testing::PrintToString(answer.text);
}

namespace {

using namespace std::chrono_literals;
using net::connectivity::Kind;
using testing::AccountServerFixture;
using testing::runCoroutine;

// Builds a connectivity check that reports a fixed list. The coroutine reads `kinds` out of the
// closure, so the Query object has to live until the awaitable it returned has finished.
net::connectivity::Query reporting(std::vector<Kind> kinds) {
  return [kinds]() -> asio::awaitable<std::vector<Kind>> { co_return kinds; };
}

// An endpoint with a pool of kept connections, as the key gate has it.
net::AccountEndpoint endpointFor(const AccountServerFixture& server,
                                 std::vector<Kind> kinds = {Kind::ethernet}) {
  // Each call makes a new pool. Posts that take separate endpoints from here never share a
  // connection, so a test about reuse has to keep one endpoint for all its calls.
  return {server.host(),
          net::makeAccountTlsContext(server.caFile()),
          reporting(std::move(kinds)),
          2s,
          nullptr,
          std::make_shared<net::https::ConnectionPool>(4)};
}

// Makes a single call and runs it to its end. A failure leaves as an exception, which is what
// failureOf() turns into text.
net::AccountAnswer post(const std::string& token, net::AccountEndpoint endpoint) {
  boost::json::object body;
  body["token"] = token;
  return runCoroutine(net::REQUEST::PostRequest(std::move(body), std::move(endpoint)));
}

// Runs `call` and returns the text it failed with, or "" when it did not fail.
template <class F>
std::string failureOf(F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    // Callers search this text for an expected reason. A call that unexpectedly succeeds yields an
    // empty text, in which no reason is found, so such a test fails rather than passing unnoticed.
    return e.what();
  }
  return {};
}

TEST(AccountClient, PostsTheTokenAsChunkedJsonToTheVerificationPath) {
  AccountServerFixture server;
  server.answer({200, R"({"id":7})"});

  const auto answer = post("t\xc3\xb6ken", endpointFor(server));

  EXPECT_EQ(answer, (net::AccountAnswer{200, R"({"id":7})"}));
  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  const auto& request = received[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/v1/auth/me");
  EXPECT_EQ(request.body, "{\"token\":\"t\xc3\xb6ken\"}");
  EXPECT_TRUE(request.chunked);
  // Chunked framing replaces the length: HTTP/1.1 does not allow a sender to give both for one
  // message.
  EXPECT_EQ(request.header("content-length"), nullptr);
  ASSERT_NE(request.header("content-type"), nullptr);
  EXPECT_EQ(*request.header("content-type"), "application/json");
  ASSERT_NE(request.header("host"), nullptr);
  EXPECT_EQ(*request.header("host"), server.host());
  EXPECT_NE(request.header("user-agent"), nullptr);
  ASSERT_NE(request.header("accept-encoding"), nullptr);
  EXPECT_EQ(*request.header("accept-encoding"), "gzip");
}

// The outcome of one call: its answer, or the text it failed with.
struct Outcome {
  net::AccountAnswer answer;
  // Empty when the call was answered. When it is set, `answer` was never filled in and says
  // nothing about the server.
  std::string failure;
};

// Posts each token in turn on one io_context, so that the calls can share kept connections.
std::vector<Outcome> postInTurn(std::vector<std::string> tokens,
                                const net::AccountEndpoint& endpoint,
                                std::chrono::milliseconds pause = 0ms) {
  // The coroutine uses the function's parameters by reference, and its captures live in `calls`
  // itself. Both are sound because runCoroutine() returns the finished result before this function
  // ends; handing the awaitable out instead would leave it with dangling references.
  auto calls = [&]() -> asio::awaitable<std::vector<Outcome>> {
    std::vector<Outcome> outcomes;
    for (const auto& token : tokens) {
      // The pause lies between calls, not before the first: two tokens with 200 ms wait once.
      if (!outcomes.empty() && pause > 0ms) {
        SteadyTimer timer(co_await asio::this_coro::executor, pause);
        co_await timer.async_wait();
      }
      boost::json::object body;
      body["token"] = token;
      try {
        // The endpoint is passed as a copy, but copies hold the same shared pool and session
        // cache, which is how one call finds what an earlier one left. The try block is inside the
        // loop so that a failed call still gives an outcome and the next token is posted: outcome
        // i belongs to token i.
        auto answer = co_await net::REQUEST::PostRequest(std::move(body), endpoint);
        outcomes.push_back({std::move(answer), ""});
      } catch (const std::exception& e) {
        // Filled in steps: mingw's GCC 12 reads a braced empty answer as uninitialised.
        Outcome failed;
        failed.failure = e.what();
        outcomes.push_back(std::move(failed));
      }
    }
    co_return outcomes;
  };
  return runCoroutine(calls());
}

// The hosted application's answers, each changed by `change`.
devkit::Responder tokensAnswered(std::vector<std::string> tokens,
                                 std::function<void(devkit::Reply&)> change) {
  // The responder picks the reply for the token first and `change` then edits it, so a test can
  // alter how an answer is delivered while its status still depends on the token.
  return [responder = devkit::tokenResponder(std::move(tokens)),
          change](const devkit::ReceivedRequest& request) {
    auto reply = responder(request);
    change(reply);
    return reply;
  };
}

TEST(AccountClient, TheConnectionsThatAreOpenedResumeTheTlsSessionOfAnEarlierOne) {
  AccountServerFixture server;
  // Every answer ends its connection, so that every call opens one.
  server.respond(tokensAnswered({"abc"}, [](devkit::Reply& reply) { reply.close = true; }));
  auto endpoint = endpointFor(server);
  endpoint.sessions = std::make_shared<net::TlsSessionCache>();
  EXPECT_EQ(postInTurn({"abc"}, endpoint)[0].answer.status, 200u);
  // The first call had no earlier session to offer, so its handshake was a full one.
  EXPECT_EQ(endpoint.sessions->resumed(), 0u);
  // The offered session still leads to a verified, complete exchange.
  const auto later = postInTurn({"abc", "other"}, endpoint);
  EXPECT_EQ(later[0].answer.status, 200u);
  EXPECT_EQ(later[1].answer.status, 401u);
  EXPECT_EQ(server.received().size(), 3u);
  EXPECT_EQ(server.accepted(), 3u);
  // Three connections were opened, and the two after the first each resumed a session.
  EXPECT_EQ(endpoint.sessions->resumed(), 2u);

  // Calls on a kept connection make no handshake, so they resume nothing.
  server.acceptTokens({"abc"});
  postInTurn({"abc", "abc", "abc"}, endpoint);
  // The first of these three calls opens connection 4 and resumes a session, which makes 3 resumed
  // in all; the other two go over that connection and change neither count.
  EXPECT_EQ(server.accepted(), 4u);
  EXPECT_EQ(endpoint.sessions->resumed(), 3u);
}

TEST(AccountClient, CallsInTurnShareOneKeptConnection) {
  AccountServerFixture server;
  server.acceptTokens({"abc"});
  auto endpoint = endpointFor(server);
  const auto outcomes = postInTurn({"abc", "other", "abc", "", "abc"}, endpoint);

  // Each call is decided by its own answer.
  std::vector<unsigned> statuses;
  for (const auto& outcome : outcomes)
    statuses.push_back(outcome.answer.status);
  // The refused tokens sit between accepted ones, so this also shows that a 401 neither ends the
  // kept connection nor affects the call after it.
  EXPECT_EQ(statuses, (std::vector<unsigned>{200, 401, 200, 401, 200}));
  EXPECT_EQ(server.accepted(), 1u);
  EXPECT_EQ(server.received().size(), 5u);
  EXPECT_EQ(endpoint.connections->counts().opened, 1u);
  // Five calls: one opened the connection and four reused it.
  EXPECT_EQ(endpoint.connections->counts().reused, 4u);
}

TEST(AccountClient, AnAnswerWhoseFramingEndsItsConnectionIsNotKept) {
  struct Case {
    const char* name;
    std::function<void(devkit::Reply&)> change;
  };
  const Case cases[] = {
      // The server keeps these connections open: only their answers say they end.
      {"Connection: close",
       [](devkit::Reply& reply) {
         reply.close = true;
         // Holding the socket open makes the case strict: a client that overlooked the answer's
         // own statement could go on using the connection, and fewer than three would be accepted.
         reply.staysOpen = true;
       }},
      {"HTTP/1.0",
       [](devkit::Reply& reply) {
         reply.http10 = true;
         reply.staysOpen = true;
       }},
      {"no length", [](devkit::Reply& reply) { reply.unframed = true; }},
  };
  for (const auto& c : cases) {
    AccountServerFixture server;
    server.respond(tokensAnswered({"abc"}, c.change));
    const auto endpoint = endpointFor(server);
    const auto outcomes = postInTurn({"abc", "other", "abc"}, endpoint);
    EXPECT_EQ(outcomes[0].answer.status, 200u) << c.name << ": " << outcomes[0].failure;
    EXPECT_EQ(outcomes[1].answer, (net::AccountAnswer{401, R"({"message":"Unauthenticated."})"}))
        << c.name << ": " << outcomes[1].failure;
    EXPECT_EQ(outcomes[2].answer.status, 200u) << c.name << ": " << outcomes[2].failure;
    EXPECT_EQ(server.accepted(), 3u) << c.name;
    // No resend may occur either: the client has to know from the answer that the connection is
    // finished, not find out by losing a request on it.
    EXPECT_EQ(endpoint.connections->counts().resent, 0u) << c.name;
  }
}

TEST(AccountClient, AKeptConnectionIdleTooLongOrEndedMeanwhileIsDroppedBeforeItIsTried) {
  struct Case {
    const char* name;
    bool endsAfter;
    std::chrono::milliseconds idleTimeout;
  };
  // Each case leaves one possible cause. With a 30 s limit the first connection cannot be dropped
  // for idleness, and in the second the server does not end it.
  for (const auto& c :
       {Case{"ended by the server", true, 30s}, Case{"idle too long", false, 50ms}}) {
    AccountServerFixture server;
    server.respond(
        tokensAnswered({"abc"}, [&](devkit::Reply& reply) { reply.endsAfter = c.endsAfter; }));
    auto endpoint = endpointFor(server);
    endpoint.connections = std::make_shared<net::https::ConnectionPool>(4, c.idleTimeout);
    // The 200 ms pause gives the server's close time to arrive in the first case and outlasts the
    // 50 ms idle limit in the second.
    const auto outcomes = postInTurn({"abc", "abc"}, endpoint, 200ms);
    EXPECT_EQ(outcomes[1].answer.status, 200u) << c.name << ": " << outcomes[1].failure;
    EXPECT_EQ(server.accepted(), 2u) << c.name;
    EXPECT_EQ(endpoint.connections->counts().reused, 0u) << c.name;
    // Both counts stay at zero because the stale connection is discarded before a request is
    // written to it; a reuse followed by a resend would also have given status 200.
    EXPECT_EQ(endpoint.connections->counts().resent, 0u) << c.name;
  }
}

// The server ends every kept connection as soon as the next request arrives on it.
TEST(AccountClient, AKeptConnectionThatTheServerEndedCostsOneResendOnANewConnection) {
  using HangUp = devkit::Reply::HangUp;
  for (const auto hangUp : {HangUp::tcpClose, HangUp::tlsClose, HangUp::reset}) {
    AccountServerFixture server;
    auto tokens = devkit::tokenResponder({"abc"});
    server.respond([&](const devkit::ReceivedRequest& request) {
      // The first request on any connection is answered normally, so a resend on a new connection
      // succeeds.
      if (request.earlierOnConnection == 0) return tokens(request);
      devkit::Reply reply;
      reply.hangUp = hangUp;
      return reply;
    });
    auto endpoint = endpointFor(server);
    const auto outcomes = postInTurn({"abc", "abc", "other"}, endpoint);
    const int name = static_cast<int>(hangUp);
    for (std::size_t i = 0; i < outcomes.size(); ++i)
      EXPECT_EQ(outcomes[i].answer.status, i == 2 ? 401u : 200u)
          << name << " call " << i << ": " << outcomes[i].failure;
    // Call 1 is answered on connection 1. Call 2 is cut off there and resent on connection 2; call
    // 3 is cut off there and resent on connection 3. That makes 2 resends, 3 connections and 1 + 2
    // + 2 = 5 requests.
    EXPECT_EQ(endpoint.connections->counts().resent, 2u) << name;
    EXPECT_EQ(server.accepted(), 3u) << name;
    EXPECT_EQ(server.received().size(), 5u) << name;
  }
}

TEST(AccountClient, NothingIsSentAgainOnANewConnectionAfterATimeOutOrOnceTheAnswerBegan) {
  using HangUp = devkit::Reply::HangUp;
  struct Case {
    const char* name;
    // What the server does on a connection's first request, and on its later ones.
    std::optional<devkit::Reply> first;
    devkit::Reply later;
    std::string reason;
  };
  auto reply = [](auto change) {
    // With a body of 1000 bytes, an answer cut after 500 bytes is certain to be incomplete.
    devkit::Reply r{200, std::string(1000, 'x'), "text/plain"};
    change(r);
    return r;
  };
  const Case cases[] = {
      {"a new connection ended", reply([](auto& r) { r.hangUp = HangUp::tcpClose; }),
       reply([](auto& r) { r.hangUp = HangUp::tcpClose; }), "reading the answer of"},
      {"cut in the status line", std::nullopt, reply([](auto& r) { r.cutAfter = 5; }),
       "reading the answer of"},
      {"cut in the body", std::nullopt, reply([](auto& r) { r.cutAfter = 500; }),
       "reading the answer of"},
      {"silent", std::nullopt, testing::silentReply(), "did not answer in time (300 ms)"},
  };
  for (const auto& c : cases) {
    AccountServerFixture server;
    server.respond([&](const devkit::ReceivedRequest& request) {
      // Without `first`, a plain reply answers the first call and leaves its connection kept, so
      // the second call meets `later` on a reused connection. With `first`, the single call
      // already fails on a new one.
      if (request.earlierOnConnection == 0) return c.first.value_or(devkit::Reply{});
      return c.later;
    });
    auto endpoint = endpointFor(server);
    // Keeps the silent case short, and is the figure its expected message quotes.
    endpoint.deadline = 300ms;
    // With a first answer, the second call goes over the kept connection.
    const auto outcomes = postInTurn(
        c.first ? std::vector<std::string>{"abc"} : std::vector<std::string>{"abc", "abc"},
        endpoint);
    EXPECT_NE(outcomes.back().failure.find(c.reason), std::string::npos)
        << c.name << ": " << outcomes.back().failure;
    EXPECT_EQ(endpoint.connections->counts().resent, 0u) << c.name;
    // One accepted connection shows that the failed request was not tried again on another.
    EXPECT_EQ(server.accepted(), 1u) << c.name;
  }
}

TEST(AccountClient, AnEmptyTokenIsSentAsItIs) {
  AccountServerFixture server;
  // The answer is ignored: what counts is that the client sends the request and leaves judging the
  // token to the server.
  post("", endpointFor(server));
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].body, R"({"token":""})");
}

TEST(AccountClient, ReturnsAnyStatusWithItsBody) {
  AccountServerFixture server;
  for (const devkit::Reply& reply :
       {devkit::Reply{401, R"({"message":"Unauthenticated."})"}, devkit::Reply{200, ""},
        devkit::Reply{500, "oops", "text/plain"}, devkit::Reply{403, "\xc3\xa9t\xc3\xa9"}}) {
    server.answer(reply);
    const auto answer = post("abc", endpointFor(server));
    // Error statuses are returned like any other instead of being thrown; exceptions are kept for
    // calls that got no usable answer.
    EXPECT_EQ(answer, (net::AccountAnswer{reply.status, reply.body})) << reply.status;
  }
}

TEST(AccountClient, FailsOnAnAnswerThatIsNotUtf8) {
  AccountServerFixture server;
  // The byte 0xff cannot occur anywhere in valid UTF-8.
  server.answer({200, "ok\xff"});
  EXPECT_NE(failureOf([&] { post("abc", endpointFor(server)); }).find("UTF-8"), std::string::npos);
}

std::string gzipped(const std::string& text) {
  z_stream stream{};
  // 16 added to the window bits: a gzip header and trailer instead of zlib's.
  EXPECT_EQ(
      deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  // deflateBound() gives the largest size the compressed text can take, so a single deflate() call
  // with Z_FINISH has room to complete; otherwise it would not return Z_STREAM_END.
  std::string out(deflateBound(&stream, text.size()), '\0');
  // zlib declares its input pointer as non-const by default, though deflate() does not write
  // through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // Cuts off the unused part of the bound; left in place, it would follow the gzip trailer as
  // stray zero bytes.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Sets the encoding label without compressing anything, so callers pass a body that is already
// compressed, or on purpose one that does not match its label.
devkit::Reply gzipReply(unsigned status, std::string body, std::string encoding = "gzip") {
  devkit::Reply reply{status, std::move(body)};
  reply.contentEncoding = std::move(encoding);
  return reply;
}

TEST(AccountClient, AGzipAnswerIsDecompressedBeforeItIsChecked) {
  AccountServerFixture server;
  const std::string user = "{\"id\":7,\"name\":\"Zo\xc3\xab\"}";
  // Content codings are compared without regard to case, and x-gzip is an old alias of gzip, so
  // all three spellings must be decompressed.
  for (const char* encoding : {"gzip", "x-gzip", "GZIP"}) {
    server.answer(gzipReply(200, gzipped(user), encoding));
    EXPECT_EQ(post("abc", endpointFor(server)), (net::AccountAnswer{200, user})) << encoding;
  }
  server.answer(gzipReply(401, gzipped(R"({"message":"Unauthenticated."})")));
  EXPECT_EQ(post("abc", endpointFor(server)).text, R"({"message":"Unauthenticated."})");

  struct Case {
    const char* name;
    std::string body;
    const char* reason;
  };
  const std::string truncated = gzipped(user);
  const Case failures[] = {
      {"not UTF-8 once inflated", gzipped("ok\xff"), "UTF-8"},
      {"truncated", truncated.substr(0, truncated.size() - 6), "decompressed"},
      {"not gzip at all", "{\"id\":7}", "decompressed"},
      // 9 MiB of zeros in a few kilobytes: more than any answer may inflate to.
      {"too large once inflated", gzipped(std::string(9 * 1024 * 1024, '0')), "decompressed"},
  };
  for (const auto& c : failures) {
    server.answer(gzipReply(200, c.body));
    const std::string failure = failureOf([&] { post("abc", endpointFor(server)); });
    EXPECT_NE(failure.find(c.reason), std::string::npos) << c.name << ": " << failure;
  }
}

TEST(AccountClient, OfflineAnswers503WithoutTraffic) {
  AccountServerFixture server;
  for (const auto& kinds : {std::vector<Kind>{}, std::vector<Kind>{Kind::none}}) {
    // The client makes up this 503 itself. An empty list and a list with just "none" both count as
    // offline.
    EXPECT_EQ(post("abc", endpointFor(server, kinds)),
              (net::AccountAnswer{503, "No Internet Connection."}));
  }
  // The server would have recorded a request, so this shows that the connectivity check comes
  // before any sending.
  EXPECT_TRUE(server.received().empty());

  // Any real kind of connection counts as online, alone or beside "none".
  for (const auto& kinds :
       {std::vector<Kind>{Kind::vpn}, std::vector<Kind>{Kind::none, Kind::wifi}})
    EXPECT_EQ(post("abc", endpointFor(server, kinds)).status, 200u);
}

TEST(AccountClient, AServerThatDoesNotAnswerRunsIntoTheDeadline) {
  AccountServerFixture server;
  devkit::Reply silence;
  silence.silent = true;
  server.answer(silence);
  auto endpoint = endpointFor(server);
  endpoint.deadline = 300ms;
  const auto started = std::chrono::steady_clock::now();
  const std::string failure = failureOf([&] { post("abc", endpoint); });
  EXPECT_NE(failure.find("did not answer in time (300 ms)"), std::string::npos) << failure;
  // The bound is far above the 300 ms deadline to allow for slow machines, yet still catches a
  // call that goes on waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(AccountClient, FailuresOfTheCallReachTheCaller) {
  AccountServerFixture server;
  struct Case {
    const char* name;
    net::AccountEndpoint endpoint;
    std::string reason;
  };
  // Each case stops the call at a different stage, and the expected text names that stage. The
  // name under .invalid is reserved never to resolve, and the second endpoint's TLS context is
  // made without the fixture's CA file.
  const Case cases[] = {
      {"refused",
       {"localhost:" + std::to_string(testing::closedPort()),
        net::makeAccountTlsContext(server.caFile()), reporting({Kind::ethernet}), 2s, nullptr},
       "connecting"},
      {"untrusted certificate",
       {server.host(), net::makeAccountTlsContext(""), reporting({Kind::ethernet}), 2s, nullptr},
       "TLS handshake"},
      {"unresolvable",
       {"no-such-host.invalid", net::makeAccountTlsContext(""), reporting({Kind::ethernet}), 5s,
        nullptr},
       "resolving"},
      {"no host set",
       {"", net::makeAccountTlsContext(""), reporting({Kind::ethernet}), 2s, nullptr},
       "TOVRA_ACCOUNT_HOST"},
  };
  for (const auto& c : cases) {
    const std::string failure = failureOf([&] { post("abc", c.endpoint); });
    EXPECT_NE(failure.find(c.reason), std::string::npos) << c.name << ": " << failure;
  }
}

TEST(AccountClient, TheCertificateMustNameTheHost) {
  // The certificate is for localhost, 127.0.0.1 and ::1; 127.0.0.2 reaches the same server.
  AccountServerFixture server("0.0.0.0");
  // This endpoint trusts the server's CA, so the first call below can fail its handshake over the
  // host name alone.
  auto endpoint = endpointFor(server);
  endpoint.host = "127.0.0.2:" + std::to_string(server.port());
  EXPECT_NE(failureOf([&] { post("abc", endpoint); }).find("TLS handshake"), std::string::npos);
  endpoint.host = "127.0.0.1:" + std::to_string(server.port());
  // The counterpart: the same server and trust succeed once the address is one the certificate
  // names.
  EXPECT_EQ(post("abc", endpoint).status, 200u);
}

TEST(AccountClient, ACaFileThatCannotBeReadIsReported) {
  // The error comes while the context is being made, before any call, and has to name the path so
  // that a wrong setting can be found.
  EXPECT_NE(failureOf([] {
              net::makeAccountTlsContext("/nonexistent/ca.pem");
            }).find("/nonexistent/ca.pem"),
            std::string::npos);
}

}  // namespace
}  // namespace tovra
