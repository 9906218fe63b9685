// The playground's calls of the web console, called as handlers: the checks and messages of the
// Qt playground, a printer's paper sizes, and a test print that lands on a real CUPS queue.
#include "web/playground_routes.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "engine/operator/operator_fixture.hpp"
#include "hosts/cups/cups_host.hpp"
#include "support/console_capture.hpp"
#include "support/cups_queues.hpp"
#include "support/download_server.hpp"
#include "support/printable_images.hpp"
#include "support/run_coroutine.hpp"

namespace tovra::testing {
namespace {

using printing::ChannelError;
using printing::ChannelMap;
using printing::ChannelValue;

// Calls the playground's handlers directly through a router, without a listener or sockets of the
// console's own, and checks both the JSON reply and what reached the print host. The tests usually
// set the printer list with fetch and the host's reply with answer or fail, make the call, then
// read the recorded calls through callsOf. The last fixture puts the CUPS host in place and
// follows a print to a real queue, so it needs a running scheduler.
struct Reply {
  unsigned status;
  boost::json::object body;
};

class PlaygroundRoutes : public OperatorTest {
 protected:
  PlaygroundRoutes() {
    // The guard hands each handler back unchanged, so no session is needed and the tests see only
    // the handlers' own checks.
    web::addPlaygroundRoutes(
        router_, [](http::Handler inner) { return inner; }, app_);
  }

  // Runs the handler to its end before returning, so the host calls it waited for are already
  // recorded. The reply has to be a JSON object even when the status is an error, because
  // as_object throws on anything else.
  Reply call(const std::string& method, const std::string& target, std::string body = {}) {
    auto request = http::Request::fromTarget(
        method, target, {}, [body]() -> asio::awaitable<std::string> { co_return body; });
    const auto answer = runCoroutine(router_(request));
    return {answer.status, boost::json::parse(answer.body).as_object()};
  }

  // A local image server with one PNG label at /label.png.
  DownloadServer images_{labelRoute(makeImage("png"))};
  http::Router router_;
};

TEST_F(PlaygroundRoutes, TestPrintIsCheckedAsThePlaygroundChecksIt) {
  const std::string url = images_.url("/label.png");
  struct Case {
    const char* what;
    bool printers;
    std::string body;
    unsigned status;
    std::string message;
  };
  // A missing printer or URL is answered with 200 and a message for the page, a malformed body
  // with 400. Wrong types and copies out of range come first: {"printer":"Labels","copies":0} has
  // no URL either, yet gives 400 and not the "Enter an image URL" message. An empty message here
  // means that the text is not checked.
  const Case cases[] = {
      {"no printers", false, R"({"printer":"Labels","url":")" + url + R"("})", 200,
       "No printers connected."},
      {"no printer chosen", true, R"({"url":")" + url + R"("})", 200, "Select a printer first."},
      {"empty printer", true, R"({"printer":"","url":")" + url + R"("})", 200,
       "Select a printer first."},
      {"blank URL", true, R"({"printer":"Labels","url":" \t "})", 200,
       "Enter an image URL to preview/print."},
      {"no URL", true, R"({"printer":"Labels"})", 200, "Enter an image URL to preview/print."},
      {"not JSON", true, "printer=Labels", 400, ""},
      {"no object", true, R"(["Labels"])", 400, ""},
      {"printer not a string", true, R"({"printer":7,"url":")" + url + R"("})", 400, ""},
      {"width not a number", true, R"({"printer":"Labels","width":"101.6"})", 400, ""},
      {"no copies", true, R"({"printer":"Labels","copies":0})", 400, ""},
      {"too many copies", true, R"({"printer":"Labels","copies":11})", 400, ""},
      {"copies in part", true, R"({"printer":"Labels","copies":1.5})", 400, ""},
  };
  for (const auto& c : cases) {
    // Sets the printer list anew for each case, so the empty list of the first one does not carry
    // over.
    fetch(c.printers ? printing::Records{printerRecord("Labels")} : printing::Records{});
    const auto reply = call("POST", "/api/test-print", c.body);
    EXPECT_EQ(reply.status, c.status) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(reply.body.at("message"), boost::json::value(c.message)) << c.what;
      EXPECT_EQ(reply.body.at("tone"), "default") << c.what;
    }
  }
  // Counted over all cases: not one of them may get as far as the host.
  EXPECT_TRUE(callsOf("printDocument").empty());
}

TEST_F(PlaygroundRoutes, TestPrintTellsItsOutcome) {
  fetch({printerRecord("Labels")});
  host_->answer("printDocument", ChannelMap{{"status", "success"}, {"message", "Job 7"}});
  // The URL is sent with a space on each side, and the print must still succeed, so surrounding
  // blanks are dropped before the fetch.
  const auto started = call("POST", "/api/test-print",
                            R"({"printer":"Labels","url":" )" + images_.url("/label.png") +
                                R"( ","width":50.8,"height":25.4,"copies":3})");
  EXPECT_EQ(started.status, 200u);
  EXPECT_EQ(started.body.at("message"), "Test Print started: Job 7");
  EXPECT_EQ(started.body.at("tone"), "success");
  const auto prints = callsOf("printDocument");
  // An ASSERT, because the next line indexes the first call.
  ASSERT_EQ(prints.size(), 1u);
  const auto& print = *prints[0].args.get<ChannelMap>();
  EXPECT_EQ(*print.find("printerName"), ChannelValue("Labels"));
  // The host must get copies as an integer, while the width and height below are doubles.
  EXPECT_EQ(*print.find("copies"), ChannelValue(std::int64_t{3}));
  EXPECT_EQ(*print.find("width"), ChannelValue(50.8));
  EXPECT_EQ(*print.find("height"), ChannelValue(25.4));

  host_->answer("printDocument", ChannelMap{{"status", "error"}, {"message", "Out of paper"}});
  // Width, height and copies are left out here; the print still reaches the host, whose own error
  // text ends the message.
  const auto failed = call("POST", "/api/test-print",
                           R"({"printer":"Labels","url":")" + images_.url("/label.png") + R"("})");
  EXPECT_EQ(failed.body.at("message"), "Test Print failed: Out of paper");
  EXPECT_EQ(failed.body.at("tone"), "error");

  ConsoleCapture console;
  // The image server offers only /label.png, so the fetch of this one fails.
  const auto missing = call("POST", "/api/test-print",
                            R"({"printer":"Labels","url":")" + images_.url("/gone.png") + R"("})");
  EXPECT_EQ(missing.status, 200u);
  EXPECT_EQ(missing.body.at("tone"), "error");
  // Still the two prints from above: a label that cannot be fetched never becomes a host call.
  EXPECT_EQ(callsOf("printDocument").size(), 2u);
}

TEST_F(PlaygroundRoutes, PaperSizesOfAPrinter) {
  host_->answer("getPaperSizes", listOf({paperSize("A6", 105.0, 148.0)}));
  const auto sizes = call("GET", "/api/paper-sizes?printer=Office%20A");
  EXPECT_EQ(sizes.status, 200u);
  // Boost.JSON writes doubles in scientific notation, so 105.0 appears as 1.05E2 and 148.0 as
  // 1.48E2.
  EXPECT_EQ(boost::json::serialize(sizes.body),
            R"({"paperSizes":[{"name":"A6","width":1.05E2,"height":1.48E2}]})");
  // The %20 of the query must reach the host decoded, as a plain space.
  EXPECT_EQ(*callsOf("getPaperSizes").back().args.get<ChannelMap>()->find("printerName"),
            ChannelValue("Office A"));

  // A host error is the bridge's own line and no sizes, as in the Qt playground; an answer the
  // bridge cannot read reaches the page.
  ConsoleCapture console;
  host_->fail("getPaperSizes", ChannelError("HOST_ERROR", "No such printer"));
  const auto refused = call("GET", "/api/paper-sizes?printer=Gone");
  EXPECT_EQ(refused.status, 200u);
  EXPECT_EQ(boost::json::serialize(refused.body), R"({"paperSizes":[]})");
  // A string in place of the list stands for an answer of the wrong shape, which gives 500 where
  // the host's own error gave 200 with an empty list.
  host_->answer("getPaperSizes", "not a list");
  const auto broken = call("GET", "/api/paper-sizes?printer=Broken");
  EXPECT_EQ(broken.status, 500u);
  const std::string message(broken.body.at("message").as_string());
  EXPECT_TRUE(message.starts_with("Error loading paper sizes: ")) << message;
  // The same text has to be on the error output, so that the failure is seen there as well as on
  // the page.
  EXPECT_NE(console.errText().find(message), std::string::npos) << console.errText();

  // A printer parameter that is absent and one that is empty are refused alike.
  for (const char* target : {"/api/paper-sizes", "/api/paper-sizes?printer="})
    EXPECT_EQ(call("GET", target).status, 400u) << target;
}

// The same call with the CUPS host: the job lands on the queue with its copies.
class PlaygroundRoutesOnCups : public PlaygroundRoutes {
 protected:
  // As a member of the derived fixture it is built after the base fixture's members and destroyed
  // before them.
  InstalledChannel cups_{hosts::cups::makeCupsHost()};
};

TEST_F(PlaygroundRoutesOnCups, TestPrintLandsAsACupsJobWithItsCopies) {
  ASSERT_TRUE(CupsQueues::schedulerRunning()) << "no CUPS scheduler: run scripts/start-cupsd";
  CupsQueues queues;
  const std::string queue = queues.add("WebPlayground", kZebraModel);
  bool fetched = false;
  app_.fetchPrinters([&] { fetched = true; });
  // The fetch reports through its callback, so the loop runs until the flag is set. Without a
  // finished fetch the test print could be answered with "No printers connected."
  ASSERT_TRUE(loop_.runUntil([&] { return fetched; }));

  const auto reply = call("POST", "/api/test-print",
                          R"({"printer":")" + queue + R"(","url":")" + images_.url("/label.png") +
                              R"(","width":101.6,"height":152.4,"copies":2})");
  ASSERT_EQ(reply.body.at("tone"), "success") << boost::json::serialize(reply.body);
  const auto jobs = CupsQueues::jobs(queue);
  // Two copies are one job: the count travels as a property of the job, checked at the end.
  ASSERT_EQ(jobs.size(), 1u);
  // The message carries the real job number; job 12 would read "Test Print started: Job 12 sent
  // to" and the queue's name.
  EXPECT_EQ(reply.body.at("message"),
            boost::json::value("Test Print started: Job " + std::to_string(jobs[0]) + " sent to " +
                               queue));
  // Waits for the job to end, up to 60 seconds; no result in that time fails the ASSERT before the
  // job is read.
  const auto job = CupsQueues::jobWhenEnded(jobs[0], std::chrono::seconds(60));
  ASSERT_TRUE(job);
  EXPECT_EQ(job->copies, 2);
}

}  // namespace
}  // namespace tovra::testing
