/*
 * Drives a Router directly, with no connection: each test builds a request from a method and a
 * target, runs the router's coroutine to its end and inspects the Answer. The fixture registers
 * one GET and one POST route before each test and counts the runs of the GET handler, so a test
 * can tell whether that handler produced the answer.
 */
#include "engine/http/router.hpp"

#include <gtest/gtest.h>

#include "support/run_coroutine.hpp"

namespace tovra::http {
namespace {

// Handlers take the request by non-const reference, so it is a named local that lives until
// runCoroutine has returned the answer.
Answer run(const Router& router, const std::string& method, const std::string& target) {
  auto request = Request::fromTarget(method, target, {});
  return testing::runCoroutine(router(request));
}

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    router.add("GET", "/v1/printers", [this](Request&) -> asio::awaitable<Answer> {
      ++getRuns;
      Answer answer = Answer::text(200, "[\"P\"]", "application/json");
      answer.headers.set("X-Extra", "kept");
      co_return answer;
    });
    router.add("POST", "/v1/print/raw",
               [](Request&) -> asio::awaitable<Answer> { co_return Answer::text(200, "printed"); });
  }
  Router router;
  int getRuns = 0;
};

// Routes match in registration order, and a GET's HEAD route comes before the GET itself: a HEAD
// route registered later for the same path never runs, while one registered earlier wins.
TEST_F(RouterTest, GetRegistersHeadFirst) {
  auto fixed = [](unsigned status) {
    return [status](Request&) -> asio::awaitable<Answer> { co_return Answer::text(status, "x"); };
  };
  // Status 500 marks a handler that must not run. The fixture's GET already brought its own HEAD
  // route, so this one comes second: 200 comes back and getRuns goes to 1.
  router.add("HEAD", "/v1/printers", fixed(500));
  EXPECT_EQ(run(router, "HEAD", "/v1/printers").status, 200u);
  EXPECT_EQ(getRuns, 1);

  router.add("HEAD", "/earlier", fixed(204));
  router.add("GET", "/earlier", fixed(200));
  router.add("POST", "/v1/print/raw", fixed(500));
  EXPECT_EQ(run(router, "HEAD", "/earlier").status, 204u);
  EXPECT_EQ(run(router, "GET", "/earlier").status, 200u);
  EXPECT_EQ(run(router, "POST", "/v1/print/raw").body, "printed");
}

TEST_F(RouterTest, HeadRunsTheGetHandlerAndDropsTheBody) {
  Answer answer = run(router, "HEAD", "/v1/printers");
  EXPECT_EQ(getRuns, 1);
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.body, "");
  // The length describes the emptied body, not the 5 bytes of ["P"] that the GET handler produced;
  // its other headers stay.
  EXPECT_EQ(*answer.headers.find("content-length"), "0");
  EXPECT_EQ(*answer.headers.find("content-type"), "application/json");
  EXPECT_EQ(*answer.headers.find("X-Extra"), "kept");
}

TEST_F(RouterTest, MatchesUpperCasedMethodAndExactPath) {
  struct Case {
    const char* method;
    const char* target;
    unsigned status;
  };
  // "get" and "Post" match because the method is upper-cased, and ?x=1 takes no part in matching.
  // The path keeps its case and its trailing slash. A known path under a method it lacks gives
  // 404, not 405.
  const Case cases[] = {
      {"GET", "/v1/printers", 200},   {"get", "/v1/printers?x=1", 200},
      {"Post", "/v1/print/raw", 200}, {"GET", "/v1/printers/", 404},
      {"GET", "/V1/printers", 404},   {"POST", "/v1/printers", 404},
      {"GET", "/v1/print/raw", 404},  {"PUT", "/v1/printers", 404},
      {"GET", "/nothing", 404},
  };
  for (const auto& c : cases) {
    Answer answer = run(router, c.method, c.target);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target;
    if (c.status == 404) {
      EXPECT_EQ(answer.body, "Route not found");
      EXPECT_EQ(*answer.headers.find("content-length"), "15");
      EXPECT_FALSE(answer.headers.contains("content-type"));
    }
  }
}

}  // namespace
}  // namespace tovra::http
