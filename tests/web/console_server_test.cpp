// The web console's listener in this process, over raw sockets: who gets in, with what, and what
// is refused before any route runs.
#include "web/console_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/json.hpp>
#include <thread>

#include "support/raw_http.hpp"
#include "web/sessions.hpp"
#include "web/state_routes.hpp"

namespace tovra::testing {
namespace {

// Talks to a console server over real loopback sockets from the test thread while a second thread
// runs its io_context, then tests the token store alone without a server. The fixture's helpers
// build on each other: call sends raw header lines, own adds the console's Host and Origin,
// loginToken trades the secret for a login token, and session trades that token for a session
// token. All of them need the port that SetUp binds. Time stands still unless a test moves the
// clock offset.
constexpr const char* kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A console listener on a port of the system's choosing, with one route behind a session and a
// clock the test moves.
class ConsoleListener : public ::testing::Test {
 protected:
  // The listener starts before the io thread exists, so port_ is written while no other thread
  // runs. A failed ASSERT returns from here early and leaves thread_ unstarted, a case TearDown
  // has to handle.
  void SetUp() override {
    web::ConsoleServerSetup setup;
    setup.now = [this] { return std::chrono::steady_clock::time_point{} + elapsed_.load(); };
    // The route answers with the fixed body "state", so a refused request can also be checked for
    // not having run the handler.
    setup.addRoutes = [](http::Router& router, const web::Guarded& guarded) {
      router.add("GET", "/api/state", guarded([](http::Request&) -> asio::awaitable<http::Answer> {
                   co_return http::Answer::text(200, "state");
                 }));
    };
    server_ = std::make_unique<web::ConsoleServer>(io_.get_executor(), kSecret, std::move(setup));
    // Port 0 lets the system pick a free port; the number it chose is read back from the server
    // below.
    const auto started = server_->start(0);
    ASSERT_TRUE(started.listening) << started.text;
    port_ = *server_->port();
    thread_ = std::thread([this] { io_.run(); });
  }
  // The order matters: stop is posted so that it runs on the io thread, then the work guard is
  // dropped so that run() can return, and only then is the thread joined. With the guard still
  // held, the join would wait forever. The joinable check covers a SetUp that failed before the
  // thread began.
  void TearDown() override {
    asio::post(io_, [this] { server_->stop(); });
    work_.reset();
    if (thread_.joinable()) thread_.join();
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string origin() const { return "http://" + host(); }

  // One request with exactly these header lines (Host among them when wanted).
  Response call(const std::string& method, const std::string& target, const std::string& headers) {
    auto answers = testing::exchange(
        port_, method + " " + target + " HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n");
    // A missing answer is recorded as a failure, and the empty Response returned below keeps the
    // test from calling front() on an empty vector.
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? Response{} : answers.front();
  }
  // A call from the console's own page: its Host, its Origin, and `extra`.
  Response own(const std::string& method, const std::string& target, const std::string& extra) {
    return call(method, target, "Host: " + host() + "\r\nOrigin: " + origin() + "\r\n" + extra);
  }
  // A body that is not JSON, lacks the field or holds something other than a string throws here,
  // and the test fails with that exception.
  std::string field(const Response& answer, const char* name) {
    const auto body = boost::json::parse(answer.body());
    return std::string(body.at(name).as_string());
  }
  std::string loginToken() {
    const auto answer =
        own("POST", "/api/login-token", std::string("X-Tovra-Console-Secret: ") + kSecret + "\r\n");
    EXPECT_EQ(answer.result_int(), 200) << answer.body();
    return field(answer, "token");
  }
  std::string session(const std::string& token) {
    const auto answer = own("POST", "/api/session", "X-Tovra-Login-Token: " + token + "\r\n");
    EXPECT_EQ(answer.result_int(), 200) << answer.body();
    return field(answer, "session");
  }

  asio::io_context io_{1};
  // Keeps run() from returning while no request is pending, for example between two calls of a
  // test.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{
      io_.get_executor()};
  std::unique_ptr<web::ConsoleServer> server_;
  unsigned short port_ = 0;
  // Atomic because the test thread moves it while the io thread may be reading the clock.
  std::atomic<std::chrono::steady_clock::duration> elapsed_{};
  std::thread thread_;
};

TEST_F(ConsoleListener, SecretGivesLoginTokenAndTokenGivesOneSession) {
  const std::string token = loginToken();
  const std::string sessionToken = session(token);
  EXPECT_NE(token, sessionToken);
  EXPECT_EQ(sessionToken.size(), 64u);

  const auto state = own("GET", "/api/state", "X-Tovra-Console: " + sessionToken + "\r\n");
  EXPECT_EQ(state.result_int(), 200);
  EXPECT_EQ(state.body(), "state");
  // Without Access-Control headers a browser does not let a page of another origin read the
  // answer, so the whole prefix is checked, not just one header.
  for (const auto& answerField : state)
    EXPECT_FALSE(std::string(answerField.name_string()).starts_with("Access-Control"))
        << answerField.name_string();
  EXPECT_EQ(state["Cache-Control"], "no-store");

  // The token is spent.
  EXPECT_EQ(own("POST", "/api/session", "X-Tovra-Login-Token: " + token + "\r\n").result_int(),
            401);
}

TEST_F(ConsoleListener, LoginTokenExpiresAfterAMinute) {
  // Both tokens are issued at time zero. Two are needed because the first is spent by the check at
  // 59 seconds and could not show expiry afterwards.
  const std::string early = loginToken();
  const std::string late = loginToken();
  elapsed_ = std::chrono::seconds(59);
  EXPECT_EQ(own("POST", "/api/session", "X-Tovra-Login-Token: " + early + "\r\n").result_int(),
            200);
  // The limit itself is already too late: 59 seconds opens a session, exactly 60 does not.
  elapsed_ = std::chrono::seconds(60);
  EXPECT_EQ(own("POST", "/api/session", "X-Tovra-Login-Token: " + late + "\r\n").result_int(), 401);
}

TEST_F(ConsoleListener, RefusesWhatIsNotTheOperatorsOwn) {
  // The session and the secret are valid, so the Host and Origin cases that carry them are refused
  // for the Host or Origin alone. The expected status tells the reasons apart: 401 for a missing
  // or wrong credential, 421 for a Host that is not the console's, 403 for a missing or foreign
  // Origin on a POST.
  const std::string sessionToken = session(loginToken());
  const std::string port = std::to_string(port_);
  const std::string secretLine = std::string("X-Tovra-Console-Secret: ") + kSecret + "\r\n";
  const std::string sessionLine = "X-Tovra-Console: " + sessionToken + "\r\n";
  struct Case {
    const char* what;
    std::string method, target, headers;
    unsigned status;
  };
  // Its first digit changed (in place: mingw's GCC 12 warns on a replace in the join).
  std::string wrongSecret = kSecret;
  // kSecret starts with '0', so this differs from it in one character and keeps the length of 64.
  wrongSecret[0] = 'f';
  const Case cases[] = {
      {"no session", "GET", "/api/state", "Host: " + host() + "\r\n", 401},
      {"unknown session", "GET", "/api/state",
       "Host: " + host() + "\r\nX-Tovra-Console: " + std::string(64, 'a') + "\r\n", 401},
      {"wrong secret", "POST", "/api/login-token",
       "Host: " + host() + "\r\nOrigin: " + origin() +
           "\r\nX-Tovra-Console-Secret: " + wrongSecret + "\r\n",
       401},
      {"no secret", "POST", "/api/login-token",
       "Host: " + host() + "\r\nOrigin: " + origin() + "\r\n", 401},
      {"unknown login token", "POST", "/api/session",
       "Host: " + host() + "\r\nOrigin: " + origin() + "\r\nX-Tovra-Login-Token: " + kSecret +
           "\r\n",
       401},
      {"rebound host name", "GET", "/api/state",
       "Host: evil.example:" + port + "\r\n" + sessionLine, 421},
      {"another port", "GET", "/api/state",
       "Host: 127.0.0.1:" + std::to_string(port_ + 1) + "\r\n" + sessionLine, 421},
      {"no port", "GET", "/api/state", "Host: localhost\r\n" + sessionLine, 421},
      {"no host", "GET", "/api/state", sessionLine, 421},
      {"change without origin", "POST", "/api/login-token", "Host: " + host() + "\r\n" + secretLine,
       403},
      {"change from another origin", "POST", "/api/login-token",
       "Host: " + host() + "\r\nOrigin: http://127.0.0.1:8080\r\n" + secretLine, 403},
      {"change from another name of itself", "POST", "/api/login-token",
       "Host: " + host() + "\r\nOrigin: http://localhost:" + port + "\r\n" + secretLine, 403},
  };
  // Uses call instead of own, because own would add the right Host and Origin to cases that are
  // about leaving them out or changing them.
  for (const auto& c : cases) {
    const auto answer = call(c.method, c.target, c.headers);
    EXPECT_EQ(answer.result_int(), c.status) << c.what;
    EXPECT_EQ(answer.body().find("state"), std::string::npos) << c.what;
    EXPECT_EQ(answer.find("Access-Control-Allow-Origin"), answer.end()) << c.what;
  }

  // Its other names are its own.
  for (const std::string& name : {"localhost:" + port, "LocalHost:" + port, "[::1]:" + port})
    EXPECT_EQ(call("GET", "/api/state", "Host: " + name + "\r\n" + sessionLine).result_int(), 200)
        << name;
}

// Tokens are kept as hashes: a token is found by its own bytes only, and each kind only where it
// belongs.
TEST(ConsoleSessions, EachTokenOpensOnlyItsOwnDoor) {
  web::Sessions sessions;
  const std::string login = sessions.issueLoginToken();
  // A second login token that stays unused until the end, to show that spending the first one does
  // not touch it.
  const std::string spare = sessions.issueLoginToken();
  const auto session = sessions.openSession(login);
  ASSERT_TRUE(session);
  EXPECT_TRUE(sessions.isSession(*session));

  std::string changed = *session;
  // A last character of '0' becomes '1' and any other becomes '0', so the result differs from the
  // session token whatever it ends in.
  changed.back() = changed.back() == '0' ? '1' : '0';
  for (const std::string& wrong : {spare, login, changed, session->substr(0, 63), *session + "0",
                                   std::string(), std::string(64, '0')})
    EXPECT_FALSE(sessions.isSession(wrong)) << wrong;
  // A session token is no login token, and a login token opens one session only.
  EXPECT_FALSE(sessions.openSession(*session));
  EXPECT_FALSE(sessions.openSession(login));
  // Still good, although it was offered as a session token above: a failed isSession does not
  // spend a login token.
  EXPECT_TRUE(sessions.openSession(spare));
}

}  // namespace
}  // namespace tovra::testing
