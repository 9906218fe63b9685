#include "engine/http/router.hpp"

#include <gtest/gtest.h>

#include "support/run_coroutine.hpp"

namespace tovra::http {
namespace {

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

TEST_F(RouterTest, GetRegistersHeadFirst) {
  ASSERT_EQ(router.routes().size(), 3u);
  EXPECT_EQ(router.routes()[0].method, "HEAD");
  EXPECT_EQ(router.routes()[1].method, "GET");
  EXPECT_EQ(router.routes()[2].method, "POST");
}

TEST_F(RouterTest, HeadRunsTheGetHandlerAndDropsTheBody) {
  Answer answer = run(router, "HEAD", "/v1/printers");
  EXPECT_EQ(getRuns, 1);
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.body, "");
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
