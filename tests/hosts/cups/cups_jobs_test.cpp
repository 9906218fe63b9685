// Job status and cancellation against the real scheduler, through the job routes.
#include <cups/cups.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <future>
#include <thread>

#include "engine/api/job_endpoints.hpp"
#include "engine/printing/printer.hpp"
#include "engine/printing/submitted_jobs.hpp"
#include "hosts/cups/cups_host.hpp"
#include "support/console_capture.hpp"
#include "support/cups_queues.hpp"
#include "support/fake_printing_host.hpp"
#include "support/printable_images.hpp"
#include "support/run_coroutine.hpp"

namespace tovra::hosts::cups {
namespace {

namespace bj = boost::json;
using ::testing::Contains;
using testing::CupsQueues;
using testing::runCoroutine;

// Prints a generated label to temporary queues, then drives the router in-process and checks its
// JSON answers, often against what CUPS itself reports. The fixture installs its own list of
// submitted jobs, which decides whether a job counts as ours, and puts the earlier list back at
// the end. Queues are disabled, or jobs held, before the step under test, so that a job cannot
// print too early and change the outcome.
class CupsJobsTest : public ::testing::Test {
 protected:
  CupsJobsTest() {
    api::addJobRoutes(router_, {.maxWaits = 4, .pollInterval = std::chrono::milliseconds(50)});
  }
  // Restores the earlier list even when a test has installed another one over jobs_.
  ~CupsJobsTest() override { printing::installSubmittedJobs(previous_); }

  void SetUp() override {
    ASSERT_TRUE(CupsQueues::schedulerRunning()) << "no CUPS scheduler: run scripts/start-cupsd";
  }

  // Returns the scheduler's job id, or 0 with a recorded failure when the result has no integer
  // jobId. EXPECT does not stop the test, so the caller goes on with 0.
  int print(const std::string& queue) {
    auto result = runCoroutine(printing::Printer().printDocument(queue, testing::makeImage("png"),
                                                                 101.6, 152.4, 1, "Label 12"));
    auto* id = result.find("jobId");
    EXPECT_TRUE(id && id->get<std::int64_t>()) << printing::toJson(result);
    return id && id->get<std::int64_t>() ? static_cast<int>(*id->get<std::int64_t>()) : 0;
  }

  // Runs the route to its end before returning. The body is parsed whatever the status, so error
  // answers must be JSON too, even where a test looks only at the status.
  std::pair<unsigned, bj::value> call(const std::string& method, const std::string& target) {
    auto request = http::Request::fromTarget(method, target, {});
    auto answer = runCoroutine(router_(request));
    return {answer.status, bj::parse(answer.body)};
  }
  static std::vector<std::string> words(const bj::value& list) {
    std::vector<std::string> out;
    for (const auto& word : list.as_array())
      out.emplace_back(word.as_string());
    return out;
  }

  // Declared first, so destroyed last, after the channel and the router.
  CupsQueues queues_;
  testing::InstalledChannel installed_{makeCupsHost()};
  std::shared_ptr<printing::SubmittedJobs> jobs_ = std::make_shared<printing::SubmittedJobs>();
  // Initialised from jobs_, so it must stay declared below it.
  std::shared_ptr<printing::SubmittedJobs> previous_ = printing::installSubmittedJobs(jobs_);
  http::Router router_;
  testing::ConsoleCapture console_;
};

TEST_F(CupsJobsTest, AJobOnAStoppedQueueIsPendingAndItsWaitEndsAtOnce) {
  auto queue = queues_.add("Stopped", testing::kZebraModel);
  // A disabled queue still accepts jobs but does not print them, hence "stopped" together with
  // accepting true below.
  queues_.command("cupsdisable", queue);
  const int id = print(queue);

  auto [status, body] = call("GET", "/v1/jobs/" + std::to_string(id) + "?wait=done&timeout=120");
  ASSERT_EQ(status, 200u) << body;
  EXPECT_EQ(body.at("job").at("id"), id);
  EXPECT_EQ(body.at("job").at("printer"), queue.c_str());
  EXPECT_EQ(body.at("job").at("name"), "Label 12");
  EXPECT_EQ(body.at("job").at("state"), "pending");
  EXPECT_TRUE(body.at("job").as_object().contains("createdAt"));
  EXPECT_FALSE(body.at("job").as_object().contains("completedAt"));
  EXPECT_EQ(body.at("printer").at("state"), "stopped");
  EXPECT_THAT(words(body.at("printer").at("reasons")), Contains("paused"));
  EXPECT_EQ(body.at("printer").at("accepting"), true);
  // "attention" tells this ending from "done" and "timeout": the job has not ended, but its
  // stopped printer would keep it waiting.
  EXPECT_EQ(body.at("waitEnded"), "attention");

  // Our job is cancelled; the scheduler then reports it so.
  auto [cancelled, after] = call("POST", "/v1/jobs/" + std::to_string(id) + "/cancel");
  EXPECT_EQ(cancelled, 200u) << after;
  EXPECT_EQ(after.at("job").at("state"), "canceled");
  // Asks the scheduler directly, so the route's own answer is not the only evidence.
  EXPECT_EQ(CupsQueues::job(id)->state, IPP_JSTATE_CANCELED);
  // An ended job cannot be cancelled again.
  EXPECT_EQ(call("POST", "/v1/jobs/" + std::to_string(id) + "/cancel").first, 409u);
}

TEST_F(CupsJobsTest, AWaitForAHeldJobEndsWhenItHasPrinted) {
  auto queue = queues_.add("Held", testing::kZebraModel);
  // Held while the queue is stopped, so that it cannot print before it is held.
  queues_.command("cupsdisable", queue);
  const int id = print(queue);
  queues_.command("lp -H hold -i", std::to_string(id));
  queues_.command("cupsenable", queue);
  // Must come before the thread starts: a failed ASSERT returns from the test, and destroying a
  // joinable std::thread terminates the program.
  ASSERT_EQ(CupsQueues::job(id)->state, IPP_JSTATE_HELD);

  asio::io_context io;
  auto request = http::Request::fromTarget(
      "GET", "/v1/jobs/" + std::to_string(id) + "?wait=done&timeout=120", {});
  // Spawned before run() is called, because run() returns at once when the context has no work.
  auto answer = asio::co_spawn(io, router_(request), asio::use_future);
  // The loop has its own thread, leaving this one free to release the job while the request is
  // still waiting.
  std::thread loop([&] { io.run(); });
  // The wait goes on while the job is held.
  EXPECT_EQ(CupsQueues::job(id)->state, IPP_JSTATE_HELD);
  // A zero timeout polls the future without blocking.
  EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  queues_.command("lp -H resume -i", std::to_string(id));
  // Blocks until the route has answered; the loop then runs out of work and join() can return.
  auto body = bj::parse(answer.get().body);
  loop.join();
  EXPECT_EQ(body.at("job").at("state"), "completed");
  EXPECT_EQ(body.at("waitEnded"), "done");
  EXPECT_TRUE(body.at("job").as_object().contains("completedAt"));
  EXPECT_EQ(body.at("printer").at("state"), "idle");
}

TEST_F(CupsJobsTest, AQueueWhoseDeviceFailsReportsTheSchedulersReasons) {
  // The folder does not exist, so the device file cannot be opened.
  auto queue = queues_.addWithDevice("Broken", testing::kZebraModel,
                                     "file:///nonexistent-tovra-folder/label.out");
  const int id = print(queue);
  // The wait ends as the job fails or its printer stops, whichever the scheduler reports first.
  auto [status, body] = call("GET", "/v1/jobs/" + std::to_string(id) + "?wait=done&timeout=120");
  ASSERT_EQ(status, 200u) << body;
  const std::string state(body.at("job").at("state").as_string());
  const std::string printer(body.at("printer").at("state").as_string());
  EXPECT_TRUE(state == "aborted" || state == "stopped" || printer == "stopped") << body;
  EXPECT_NE(body.at("waitEnded"), "timeout") << body;
  // Reasons may come with the printer or with the job; this fails only if both lists are empty.
  EXPECT_FALSE(words(body.at("printer").at("reasons")).empty() &&
               words(body.at("job").at("reasons")).empty())
      << body;
}

TEST_F(CupsJobsTest, UnknownJobsAndJobsOfOthers) {
  EXPECT_EQ(call("GET", "/v1/jobs/2147483000").first, 404u);
  // Too large for a 32-bit id: cut to 32 bits it would become 1215752191, a different job, so it
  // must be answered as unknown.
  EXPECT_EQ(call("GET", "/v1/jobs/99999999999").first, 404u);
  EXPECT_EQ(call("POST", "/v1/jobs/2147483000/cancel").first, 404u);

  auto queue = queues_.add("Others", testing::kZebraModel);
  // Keeps the job pending, so the refusal below comes from ownership and not from the job having
  // ended, which gives 409.
  queues_.command("cupsdisable", queue);
  const int id = print(queue);
  // Another agent's list: the job is not ours.
  printing::installSubmittedJobs(std::make_shared<printing::SubmittedJobs>());
  auto [status, body] = call("GET", "/v1/jobs/" + std::to_string(id));
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(body.at("job").at("state"), "pending");
  // Anyone's job can be read, but its name is given only for a job in the installed list.
  EXPECT_FALSE(body.at("job").as_object().contains("name"));
  EXPECT_EQ(call("POST", "/v1/jobs/" + std::to_string(id) + "/cancel").first, 403u);
  // The refused cancel left the job untouched in the scheduler.
  EXPECT_EQ(CupsQueues::job(id)->state, IPP_JSTATE_PENDING);
}

}  // namespace
}  // namespace tovra::hosts::cups
