// A wait for a job's end over a real socket: `tovra --headless` with one wait allowed at a time,
// a job held on an idle CUPS queue, and a client that leaves while it waits.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>

#include "devkit/key_crypto.hpp"
#include "support/cups_queues.hpp"
#include "support/headless.hpp"
#include "support/printable_images.hpp"
#include "support/raw_http.hpp"

namespace tovra::testing {
namespace {

namespace bj = boost::json;
namespace fs = std::filesystem;

bj::object bodyOf(const Response& answer) {
  return bj::parse(answer.body()).as_object();
}

TEST(JobWaitOverASocket, AClientThatLeavesFreesItsWaitSlot) {
  ASSERT_TRUE(CupsQueues::schedulerRunning()) << "start the scheduler with scripts/start-cupsd";
  CupsQueues queues;
  const auto queue = queues.add("Wait", kZebraModel);
  const fs::path state = fs::temp_directory_path() / ("tovra-job-wait-" + queue);
  Headless service({}, {{"TOVRA_MAX_JOB_WAITS", "1"}, {"TOVRA_STATE_DIR", state.string()}});
  ASSERT_NE(service.port(), 0) << service.statusLine() << service.process().errText();
  const auto ask = [&](const std::string& method, const std::string& target,
                       const std::string& body = "") {
    auto answers = exchange(service.port(), requestText(method, target, service.keyHeader(), body));
    EXPECT_EQ(answers.size(), 1u) << method << " " << target;
    return answers.empty() ? Response{} : answers.front();
  };

  // A job held on an idle queue: nothing about it needs a person, so a wait for it goes on. It is
  // held while the queue is stopped, so that it cannot print first.
  queues.command("cupsdisable", queue);
  const auto png = makeImage("png", 203, 305);
  const auto printed =
      bodyOf(ask("POST", "/v1/print/raw",
                 bj::serialize(bj::object{
                     {"printer", queue},
                     {"image", devkit::base64Encode(std::string_view(
                                   reinterpret_cast<const char*>(png.data()), png.size()))}})));
  ASSERT_TRUE(printed.contains("jobId")) << bj::serialize(printed);
  const auto id = std::to_string(printed.at("jobId").to_number<std::int64_t>());
  queues.command("lp -H hold -i", id);
  queues.command("cupsenable", queue);
  const std::string waitTarget = "/v1/jobs/" + id + "?wait=done&timeout=120";
  // A wait of no time answers "timeout" when it has a slot and "busy" when none is free.
  const std::string probeTarget = "/v1/jobs/" + id + "?wait=done&timeout=0";
  EXPECT_EQ(bodyOf(ask("GET", probeTarget)).at("waitEnded"), "timeout");

  // Probes until one finds the slot taken by a wait just sent; its answer.
  const auto slotTaken = [&] {
    bj::object probe;
    for (int attempt = 0; attempt < 1000; ++attempt) {
      probe = bodyOf(ask("GET", probeTarget));
      if (probe.at("waitEnded") != "timeout") break;
    }
    return probe;
  };
  const std::string waitRequest =
      requestText("GET", waitTarget, service.keyHeader() + "Connection: close\r\n");

  // The first client waits and so takes the only slot.
  auto first = std::make_unique<RawConnection>(service.port());
  ASSERT_TRUE(first->send(waitRequest));
  auto probe = slotTaken();
  EXPECT_EQ(probe.at("waitEnded"), "busy");
  EXPECT_EQ(probe.at("job").at("state"), "held");

  // It leaves without an answer: its wait ends (logged as the client having gone), and the slot
  // is free again before that line is written.
  first.reset();
  EXPECT_NE(service.waitForLogLine("500", waitTarget), "") << service.process().outText();

  // So the next wait waits, rather than answering "busy", until the job is released and printed.
  RawConnection second(service.port());
  ASSERT_TRUE(second.send(requestText("GET", waitTarget, service.keyHeader())));
  EXPECT_EQ(slotTaken().at("waitEnded"), "busy");
  queues.command("lp -H resume -i", id);
  // "waitEnded" is the answer's last member.
  auto answer = second.readUntil("\"waitEnded\":\"", std::chrono::seconds(120));
  answer += second.readUntil("\"}");
  const auto body = bj::parse(answer.substr(answer.find("\r\n\r\n") + 4)).as_object();
  EXPECT_EQ(body.at("waitEnded"), "done") << answer;
  EXPECT_EQ(body.at("job").at("state"), "completed") << answer;

  // The connection then serves its next request: the wait's watch for the client's leaving has
  // ended with it.
  ASSERT_TRUE(second.send(requestText("GET", "/status", service.keyHeader())));
  EXPECT_NE(second.readUntil("\"status\":\"active\"").find("200 OK"), std::string::npos);

  std::error_code ignored;
  fs::remove_all(state, ignored);
}

}  // namespace
}  // namespace tovra::testing
