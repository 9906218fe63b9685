#include "engine/api/job_endpoints.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <functional>
#include <memory>
#include <string>

#include "engine/printing/channel_error.hpp"
#include "engine/printing/submitted_jobs.hpp"
#include "support/fake_printing_host.hpp"
#include "support/run_coroutine.hpp"

namespace tovra::api {
namespace {

using printing::ChannelError;
using printing::ChannelList;
using printing::ChannelMap;
using printing::ChannelValue;
using testing::FakePrintingHost;

ChannelValue statusOf(std::int64_t id, std::string state, ChannelList printerReasons = {},
                      std::string printerState = "idle") {
  ChannelMap job{{"id", id},
                 {"printer", std::string("Label")},
                 {"name", std::string("Order 77")},
                 {"state", std::move(state)},
                 {"reasons", ChannelList{}},
                 {"createdAt", std::string("2026-01-02T03:04:05Z")}};
  ChannelMap printer{{"state", std::move(printerState)},
                     {"reasons", std::move(printerReasons)},
                     {"accepting", true}};
  return ChannelMap{{"job", std::move(job)}, {"printer", std::move(printer)}};
}

class JobEndpoints : public ::testing::Test {
 protected:
  explicit JobEndpoints(std::size_t maxWaits = 2) {
    addJobRoutes(router_, {.maxWaits = maxWaits, .pollInterval = std::chrono::milliseconds(1)});
    jobs_->add(7, "Label");
    host_->fail("getJobStatus", ChannelError("not-found", "Job 404 not found"));
  }

  http::Answer call(const std::string& method, const std::string& target,
                    http::Request::DepartureWatch watch = {}) {
    auto request = http::Request::fromTarget(method, target, {});
    request.setDepartureWatch(std::move(watch));
    return testing::runCoroutine(router_(request));
  }
  static boost::json::value json(const http::Answer& answer) {
    return boost::json::parse(answer.body);
  }
  // Answers "getJobStatus" with `states` in turn, the last one from then on.
  void statesInTurn(std::vector<ChannelValue> states) {
    host_->script("getJobStatus", [states, n = std::size_t{0}](const ChannelValue&) mutable {
      return states[std::min(n++, states.size() - 1)];
    });
  }
  std::size_t statusCalls() const {
    std::size_t n = 0;
    for (const auto& c : host_->calls())
      n += c.method == "getJobStatus";
    return n;
  }

  std::shared_ptr<FakePrintingHost> host_ = std::make_shared<FakePrintingHost>();
  testing::InstalledChannel installed_{host_};
  std::shared_ptr<printing::SubmittedJobs> jobs_ = std::make_shared<printing::SubmittedJobs>();
  std::shared_ptr<printing::SubmittedJobs> previousJobs_ = printing::installSubmittedJobs(jobs_);
  http::Router router_;

  ~JobEndpoints() override { printing::installSubmittedJobs(previousJobs_); }
};

TEST(JobPathTest, AnIdSegmentMatchesDigitsOnly) {
  struct Case {
    const char* path;
    bool matches;
  };
  const Case cases[] = {{"/v1/jobs/7", true},    {"/v1/jobs/0012", true},
                        {"/v1/jobs/", false},    {"/v1/jobs/7a", false},
                        {"/v1/jobs/-7", false},  {"/v1/jobs/7/", false},
                        {"/v1/jobs/%37", false}, {"/v1/jobs/7/cancel", false},
                        {"/v1/jobs/+7", false},  {"/V1/jobs/7", false}};
  for (const auto& c : cases)
    EXPECT_EQ(http::pathMatches("/v1/jobs/{id}", c.path), c.matches) << c.path;
  EXPECT_TRUE(http::pathMatches("/v1/jobs/{id}/cancel", "/v1/jobs/18/cancel"));
  EXPECT_FALSE(http::pathMatches("/v1/jobs/{id}/cancel", "/v1/jobs/18/cancel/x"));
  EXPECT_FALSE(http::pathMatches("/v1/jobs/{id}/cancel", "/v1/jobs/x/cancel"));
}

TEST_F(JobEndpoints, StatusShowsTheNameOfOurJobsOnly) {
  host_->script("getJobStatus", [](const ChannelValue& args) {
    return statusOf(*args.get<ChannelMap>()->find("jobId")->get<std::int64_t>(), "processing");
  });
  const auto ours = json(call("GET", "/v1/jobs/7"));
  EXPECT_EQ(ours.at("status"), "success");
  EXPECT_EQ(ours.at("job").at("name"), "Order 77");
  EXPECT_EQ(ours.at("job").at("state"), "processing");
  EXPECT_EQ(ours.at("printer").at("accepting"), true);
  EXPECT_FALSE(ours.as_object().contains("waitEnded"));

  const auto theirs = json(call("GET", "/v1/jobs/8"));
  EXPECT_EQ(theirs.at("job").at("state"), "processing");
  EXPECT_FALSE(theirs.at("job").as_object().contains("name"));
}

TEST_F(JobEndpoints, UnknownJobsForeignCancelsAndBadWaits) {
  struct Case {
    const char* method;
    const char* target;
    unsigned status;
    const char* message;
  };
  const Case cases[] = {
      {"GET", "/v1/jobs/404", 404, "Job 404 not found"},
      {"GET", "/v1/jobs/99999999999999999999999", 404, "Job 99999999999999999999999 not found"},
      {"POST", "/v1/jobs/404/cancel", 404, "Job 404 not found"},
      {"GET", "/v1/jobs/7?wait=forever", 400, "The wait parameter must be \"done\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto answer = call(c.method, c.target);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(json(answer), (boost::json::object{{"status", "error"}, {"message", c.message}}));
  }
  EXPECT_EQ(call("GET", "/v1/jobs/abc").body, "Route not found");

  // A job of someone else is answered, but not cancelled.
  statesInTurn({statusOf(8, "pending")});
  const auto foreign = call("POST", "/v1/jobs/8/cancel");
  EXPECT_EQ(foreign.status, 403u);
  EXPECT_EQ(json(foreign).at("message"), "Job 8 was not submitted by this agent");
  for (const auto& c : host_->calls())
    EXPECT_NE(c.method, "cancelJob");
}

TEST_F(JobEndpoints, CancelOfOurJobAnswersItsNewState) {
  host_->answer("cancelJob", true);
  statesInTurn({statusOf(7, "canceled")});
  const auto answer = json(call("POST", "/v1/jobs/7/cancel"));
  EXPECT_EQ(answer.at("job").at("state"), "canceled");
  EXPECT_EQ(host_->calls().front().method, "cancelJob");

  host_->fail("cancelJob", ChannelError("not-possible", "Job #7 is already completed"));
  const auto ended = call("POST", "/v1/jobs/7/cancel");
  EXPECT_EQ(ended.status, 409u);
  EXPECT_EQ(json(ended).at("message"), "Job #7 is already completed");
}

TEST_F(JobEndpoints, AWaitEndsWhenTheJobEndsOrThePrinterNeedsAPerson) {
  struct Case {
    std::string name;
    std::vector<ChannelValue> states;
    std::string state;
    std::string waitEnded;
    std::size_t calls;
  };
  const Case cases[] = {
      {"completed after two looks",
       {statusOf(7, "held"), statusOf(7, "processing"), statusOf(7, "completed")},
       "completed",
       "done",
       3},
      {"aborted", {statusOf(7, "aborted")}, "aborted", "done", 1},
      {"a job that has left the Windows spooler", {statusOf(7, "unknown")}, "unknown", "done", 1},
      {"a stopped job on an idle printer",
       {statusOf(7, "processing"), statusOf(7, "stopped")},
       "stopped",
       "attention",
       2},
      {"a reason already reported",
       {statusOf(7, "pending", {std::string("media-empty-error")})},
       "pending",
       "attention",
       1},
      {"a stopped queue",
       {statusOf(7, "pending", {std::string("paused")}, "stopped")},
       "pending",
       "attention",
       1},
      {"paper runs out while it waits",
       {statusOf(7, "processing"), statusOf(7, "processing", {std::string("media-jam")})},
       "processing",
       "attention",
       2},
      {"a reason that needs nobody",
       {statusOf(7, "processing", {std::string("media-low-report")}), statusOf(7, "completed")},
       "completed",
       "done",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_ = std::make_shared<FakePrintingHost>();
    testing::InstalledChannel installed(host_);
    statesInTurn(c.states);
    const auto answer = json(call("GET", "/v1/jobs/7?wait=done&timeout=60"));
    EXPECT_EQ(answer.at("job").at("state"), c.state.c_str());
    EXPECT_EQ(answer.at("waitEnded"), c.waitEnded.c_str());
    EXPECT_EQ(statusCalls(), c.calls);
  }
}

TEST_F(JobEndpoints, AWaitEndsAtItsTimeoutWithTheCurrentState) {
  statesInTurn({statusOf(7, "held")});
  const auto answer = json(call("GET", "/v1/jobs/7?wait=done&timeout=0"));
  EXPECT_EQ(answer.at("job").at("state"), "held");
  EXPECT_EQ(answer.at("waitEnded"), "timeout");
}

TEST_F(JobEndpoints, WaitsBeyondTheBoundAnswerAtOnceAndALeavingClientFreesItsSlot) {
  statesInTurn({statusOf(7, "held")});
  asio::io_context io;
  std::vector<std::function<void()>> leave;
  const auto watch = [&](std::function<void()> onLeft) { leave.push_back(std::move(onLeft)); };
  std::vector<std::unique_ptr<http::Request>> requests;
  std::vector<std::future<http::Answer>> answers;
  const auto start = [&] {
    requests.push_back(std::make_unique<http::Request>(
        http::Request::fromTarget("GET", "/v1/jobs/7?wait=done&timeout=120", {})));
    requests.back()->setDepartureWatch(watch);
    answers.push_back(asio::co_spawn(io, router_(*requests.back()), asio::use_future));
  };
  // Two waits take both slots; the third answers at once.
  start();
  start();
  start();
  while (answers[2].wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    io.run_one();
  EXPECT_EQ(json(answers[2].get()).at("waitEnded"), "busy");
  ASSERT_EQ(leave.size(), 2u);

  // The first client leaves: its wait ends and asks the host no more; its slot is free again.
  leave[0]();
  while (answers[0].wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    io.run_one();
  answers[0].get();
  start();
  for (int i = 0; i < 50; ++i)
    io.run_one();
  EXPECT_EQ(leave.size(), 3u) << "the new wait took the free slot";
  EXPECT_NE(answers[3].wait_for(std::chrono::seconds(0)), std::future_status::ready);

  leave[1]();
  leave[2]();
  io.run();
}

}  // namespace
}  // namespace tovra::api
