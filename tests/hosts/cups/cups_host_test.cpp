/*
 * Drives the CUPS host through real print queues, and through schedulers that refuse, stay silent,
 * answer late or drop connections. Most calls go from Printer through the installed channel to the
 * host and on to the scheduler; tests that need an error's code call invokeMethod on the host
 * directly. Results are then checked from the other side, by asking the scheduler about the job or
 * reading the queue's output file. The fixture's two queues are shared by its tests, so a test
 * that stops, removes or rejects on a queue makes its own. Timing tests depend on one-thread hosts
 * and on deadlines set against known delays.
 */
#include "hosts/cups/cups_host.hpp"

#include <cups/cups.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/printing/channel_error.hpp"
#include "engine/printing/printer.hpp"
#include "hosts/common/image_format.hpp"
#include "support/console_capture.hpp"
#include "support/cups_queues.hpp"
#include "support/fake_printing_host.hpp"
#include "support/ports.hpp"
#include "support/printable_images.hpp"
#include "support/run_coroutine.hpp"
#include "support/slow_scheduler.hpp"

namespace tovra::hosts::cups {
namespace {

using printing::Bytes;
using printing::ChannelError;
using printing::ChannelList;
using printing::ChannelMap;
using printing::ChannelValue;
using printing::Printer;
using printing::Records;
using testing::ConsoleCapture;
using testing::CupsQueues;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::InstalledChannel;
using testing::runCoroutine;

// Returns a pointer into `records`, so the list must outlive it, or nullptr when no record has
// that name. Each record looked at must hold a string under "name", since the lookup is
// dereferenced unchecked.
const ChannelMap* recordNamed(const Records& records, const std::string& name) {
  for (const auto& record : records) {
    if (*record.find("name")->get<std::string>() == name) return &record;
  }
  return nullptr;
}

// Reads one entry as T. A missing key and a value of another type both record a test failure and
// give a default T, so the test runs on to its other checks instead of dereferencing null.
template <typename T>
T valueOf(const ChannelMap& map, std::string_view key) {
  auto* value = map.find(key);
  if (!value || !value->get<T>()) {
    ADD_FAILURE() << "no " << key;
    return T{};
  }
  return *value->get<T>();
}

// Queues on the real scheduler, shared by the whole suite.
class CupsHostTest : public ::testing::Test {
 protected:
  // The assertion returns from this function before any queue is made, which leaves `queues` null;
  // SetUp reads that as the sign that the suite cannot run.
  static void SetUpTestSuite() {
    ASSERT_TRUE(CupsQueues::schedulerRunning()) << "no CUPS scheduler: run scripts/start-cupsd";
    queues = new CupsQueues;
    zebra = queues->add("Zebra", testing::kZebraModel);
    pdf = queues->add("Pdf", testing::kPdfModel);
  }
  // A fatal failure in SetUp keeps the test body from running, so no test prints to a queue whose
  // name is still empty.
  void SetUp() override {
    if (!queues) GTEST_FAIL() << "the suite's queues were not made";
  }
  // Deleting the set ends the suite's use of its queues; the null pointer keeps a later SetUp from
  // taking a deleted set for a live one.
  static void TearDownTestSuite() {
    delete queues;
    queues = nullptr;
  }

  // Prints through the channel installed at the time of the call. A test that installs a host of
  // its own therefore prints through that one, which is how the relay test below can count its
  // connections.
  ChannelMap print(const std::string& queue, Bytes image, double width, double height,
                   std::int64_t copies, const std::string& jobName) {
    return runCoroutine(
        Printer().printDocument(queue, std::move(image), width, height, copies, jobName));
  }

  // Static because the queues are made once for the suite, while the channel and the console
  // capture below are made afresh for each test. Case tables hold the addresses of `zebra` and
  // `pdf`, so a queue can be told apart by pointer.
  static inline CupsQueues* queues = nullptr;
  static inline std::string zebra;
  static inline std::string pdf;
  InstalledChannel installed{makeCupsHost()};
  ConsoleCapture console;
};

TEST_F(CupsHostTest, PrinterRecordsDescribeEachQueue) {
  auto printers = runCoroutine(Printer().getPrinters());
  auto* z = recordNamed(printers, zebra);
  auto* p = recordNamed(printers, pdf);
  // Both records must exist before they are dereferenced below, so this check ends the test where
  // an EXPECT would go on.
  ASSERT_TRUE(z && p);
  std::vector<std::string> keys;
  for (const auto& [key, value] : *z)
    keys.push_back(key);
  // ElementsAre compares in order, so this fixes the sequence of the keys as well as the set: a
  // new, missing or moved key fails here.
  EXPECT_THAT(keys,
              ElementsAre("name", "isDefault", "paperWidth", "paperHeight", "state", "stateReasons",
                          "isAcceptingJobs", "location", "description", "makeAndModel"));
  // The zebra driver's default label is 4 x 5 in, the PDF printer's US Letter.
  EXPECT_DOUBLE_EQ(valueOf<double>(*z, "paperWidth"), 101.6);
  // Inches become millimetres at 25.4 each: 5 x 25.4 = 127.0, and for Letter 8.5 x 25.4 = 215.9
  // and 11 x 25.4 = 279.4.
  EXPECT_DOUBLE_EQ(valueOf<double>(*z, "paperHeight"), 127.0);
  EXPECT_DOUBLE_EQ(valueOf<double>(*p, "paperWidth"), 215.9);
  EXPECT_DOUBLE_EQ(valueOf<double>(*p, "paperHeight"), 279.4);
  EXPECT_EQ(valueOf<std::string>(*z, "state"), "idle");
  EXPECT_EQ(valueOf<bool>(*z, "isAcceptingJobs"), true);
  EXPECT_EQ(valueOf<std::string>(*z, "makeAndModel"), "Zebra ZPL Label Printer");
  EXPECT_EQ(valueOf<std::string>(*p, "makeAndModel"), "Generic PDF Printer");
  // A queue with nothing to report carries an empty list, not a missing key or a null value.
  EXPECT_EQ(*z->find("stateReasons"), ChannelValue(ChannelList{}));
  // Printer writes a "Failed to ..." line when a call to the host fails, so empty output shows
  // that the listing met no error.
  EXPECT_TRUE(console.out().empty());
}

TEST_F(CupsHostTest, PaperSizesCarryAHumanNameMillimetresAndTheMediaName) {
  struct Case {
    std::string* queue;
    std::string name;
    double width, height;
    std::string media;
  };
  // A4 is expected as 209.9 x 297.04 mm, not the 210 x 297 in its media name: 595 x 842 points at
  // 25.4 / 72 mm each come to these numbers when rounded to hundredths.
  const Case cases[] = {
      {&zebra, "4 x 6 in (Borderless)", 101.6, 152.4, "na_index-4x6_4x6in_borderless"},
      {&pdf, "A4", 209.9, 297.04, "iso_a4_210x297mm"},
      {&pdf, "Letter (Borderless)", 215.9, 279.4, "na_letter_8.5x11in_borderless"},
  };
  for (const auto& c : cases) {
    auto sizes = runCoroutine(Printer().getPaperSizes(*c.queue));
    // The entry is looked up by its media name, so the test depends neither on the order of the
    // sizes nor on how many the driver offers.
    auto found = std::find_if(sizes.begin(), sizes.end(), [&](const ChannelMap& size) {
      return valueOf<std::string>(size, "media") == c.media;
    });
    ASSERT_NE(found, sizes.end()) << c.media;
    EXPECT_EQ(valueOf<std::string>(*found, "name"), c.name);
    EXPECT_DOUBLE_EQ(valueOf<double>(*found, "width"), c.width);
    EXPECT_DOUBLE_EQ(valueOf<double>(*found, "height"), c.height);
  }
}

TEST_F(CupsHostTest, ImagesArePrintedByEachDriverWithNameCopiesAndMedia) {
  struct Case {
    std::string* queue;
    std::string format;
    double width, height;
    std::string media;
  };
  // The sizes cover exact, near and unknown media. 101.0 x 153.2 is 0.6 and 0.8 mm away from 4 x 6
  // in and still gets that label; 50.8 x 25.4 is 2 x 1 in; 70 x 70 matches nothing and becomes a
  // custom size. The label 4 x 6 in has a named medium on the zebra queue but is custom on the PDF
  // one, so the choice depends on the queue.
  const Case cases[] = {
      {&zebra, "png", 101.6, 152.4, "na_index-4x6_4x6in_borderless"},
      {&zebra, "jpeg", 101.0, 153.2, "na_index-4x6_4x6in_borderless"},
      {&zebra, "gif", 50.8, 25.4, "custom_2x1in_2x1in_borderless"},
      {&zebra, "tiff", 70.0, 70.0, "Custom.70x70mm"},
      {&pdf, "png", 210.0, 297.0, "iso_a4_210x297mm"},
      {&pdf, "jpeg", 101.6, 152.4, "Custom.101.6x152.4mm"},
      {&pdf, "gif", 215.9, 279.4, "na_letter_8.5x11in"},
      {&pdf, "tiff", 148.0, 210.0, "iso_a5_148x210mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.queue + " " + c.format);
    auto output = queues->outputFile(*c.queue);
    // Without this, a file left by the case before would satisfy the existence and size checks
    // even if this job wrote nothing.
    std::filesystem::remove(output);
    auto jobName = "Label " + c.format;
    auto result = print(*c.queue, testing::makeImage(c.format), c.width, c.height, 2, jobName);
    ASSERT_EQ(valueOf<std::string>(result, "status"), "success");
    // The id links the answer to the scheduler's own record of the job, which is what the checks
    // below read.
    auto jobId = valueOf<std::int64_t>(result, "jobId");
    EXPECT_EQ(valueOf<std::string>(result, "message"),
              "Job " + std::to_string(jobId) + " sent to " + *c.queue);

    // "success" only means that the scheduler took the job. The output file is complete only after
    // the job has ended, so the wait must come before the file checks.
    auto job = CupsQueues::jobWhenEnded(static_cast<int>(jobId), std::chrono::seconds(60));
    ASSERT_TRUE(job) << "job " << jobId << " did not end";
    EXPECT_EQ(job->state, IPP_JSTATE_COMPLETED) << job->stateReasons;
    EXPECT_EQ(job->name, jobName);
    EXPECT_EQ(job->copies, 2);
    EXPECT_EQ(job->media, c.media);
    ASSERT_TRUE(std::filesystem::exists(output));
    EXPECT_GT(std::filesystem::file_size(output), 0u);
    // Compares addresses, not names, which works because the table stores &zebra and &pdf
    // themselves.
    if (c.queue == &pdf) {
      // The PDF follows a PJL job header.
      std::ifstream in(output, std::ios::binary);
      // A file shorter than 4096 bytes leaves the rest of the buffer zero, and std::string::find
      // searches past zero bytes, so the marker is found wherever it starts within the part read.
      std::string head(4096, '\0');
      in.read(head.data(), head.size());
      EXPECT_NE(head.find("%PDF-"), std::string::npos);
    }
  }
}

TEST_F(CupsHostTest, BytesThatAreNotAnImageAreNeverSent) {
  const std::string cases[] = {"%PDF-1.4\n", "^XA^FO50,50^ADN,36,20^FDHello^FS^XZ", "plain text",
                               "BM\x36\0\0\0", ""};
  // The contents include a PDF, a label written in printer commands, plain text and nothing at
  // all; each must be refused by its bytes, though the queue itself would accept a job.
  for (const auto& content : cases) {
    auto result = print(zebra, Bytes(content.begin(), content.end()), 101.6, 152.4, 1, "raw");
    EXPECT_EQ(valueOf<std::string>(result, "status"), "error");
    EXPECT_THAT(valueOf<std::string>(result, "message"), HasSubstr("PNG, JPEG, GIF or TIFF"));
    // A missing job id is what tells the caller that no job was made.
    EXPECT_FALSE(result.contains("jobId"));
  }
}

TEST_F(CupsHostTest, TheDefaultPrinterIsTheUsersLpoptionsDefault) {
  // Setting one queue and then the other shows that the flag moves: in the second round zebra must
  // have lost what it got in the first.
  for (const auto* queue : {&zebra, &pdf}) {
    EXPECT_TRUE(runCoroutine(Printer().setDefaultPrinter(*queue)));
    auto printers = runCoroutine(Printer().getPrinters());
    // Comparing with the pointer test demands true for the queue just set and false for the other,
    // in one line each.
    EXPECT_TRUE(valueOf<bool>(*recordNamed(printers, zebra), "isDefault") == (queue == &zebra));
    EXPECT_TRUE(valueOf<bool>(*recordNamed(printers, pdf), "isDefault") == (queue == &pdf));
    // The same default that lpstat reads from lpoptions.
    FILE* lpstat = popen("lpstat -d", "r");
    // Zeroed so that the text is an empty string if lpstat prints nothing; the check below then
    // fails with a readable message.
    char text[256] = {};
    fgets(text, sizeof text, lpstat);
    pclose(lpstat);
    EXPECT_THAT(text, HasSubstr(*queue));
  }
}

TEST_F(CupsHostTest, UnknownPrintersAreHostErrors) {
  const std::string name = "TovraNoSuchQueue";
  EXPECT_FALSE(runCoroutine(Printer().setDefaultPrinter(name)));
  EXPECT_TRUE(runCoroutine(Printer().getPaperSizes(name)).empty());
  auto result = print(name, testing::makeImage("png"), 101.6, 152.4, 1, "x");
  EXPECT_EQ(valueOf<std::string>(result, "status"), "error");
  // Exactly two lines, in call order. The print comes before this check too, so it also shows that
  // a failed print is reported in its result and not on the console.
  EXPECT_THAT(console.out(),
              ElementsAre("Failed to set default printer: 'Unknown printer \"" + name + "\"'.",
                          ::testing::StartsWith("Failed to get paper sizes: '")));
  EXPECT_FALSE(valueOf<std::string>(result, "message").empty());
}

TEST_F(CupsHostTest, AStoppedQueueHoldsJobsAndARejectingQueueRefusesThem) {
  // Stopping or rejecting would spoil the shared queues for the other tests, so this test changes
  // queues of its own.
  CupsQueues own;
  auto stopped = own.add("Stopped", testing::kZebraModel);
  auto rejecting = own.add("Rejecting", testing::kZebraModel);
  own.command("cupsdisable", stopped);
  own.command("cupsreject", rejecting);

  auto printers = runCoroutine(Printer().getPrinters());
  EXPECT_EQ(valueOf<std::string>(*recordNamed(printers, stopped), "state"), "stopped");
  EXPECT_EQ(valueOf<bool>(*recordNamed(printers, rejecting), "isAcceptingJobs"), false);

  // A stopped queue still accepts jobs, so the print succeeds and the job waits.
  auto held = print(stopped, testing::makeImage("png"), 101.6, 152.4, 1, "held");
  ASSERT_EQ(valueOf<std::string>(held, "status"), "success");
  // Asks for the job as it stands now; waiting for its end would only run out, since the stopped
  // queue does not process it.
  auto job = CupsQueues::job(static_cast<int>(valueOf<std::int64_t>(held, "jobId")));
  ASSERT_TRUE(job);
  EXPECT_EQ(job->state, IPP_JSTATE_PENDING);

  auto refused = print(rejecting, testing::makeImage("png"), 101.6, 152.4, 1, "refused");
  EXPECT_EQ(valueOf<std::string>(refused, "status"), "error");
  EXPECT_THAT(valueOf<std::string>(refused, "message"), HasSubstr("not accepting jobs"));
}

TEST_F(CupsHostTest, ArgumentsOfTheWrongTypeAreHostErrors) {
  // Called directly because Printer's typed parameters could not carry a missing or wrongly typed
  // argument.
  auto host = makeCupsHost();
  const std::pair<std::string, ChannelValue> cases[] = {
      {"getPaperSizes", ChannelValue{}},
      {"getPaperSizes", ChannelMap{{"printerName", 3}}},
      {"setDefaultPrinter", ChannelMap{}},
      {"printDocument", ChannelMap{{"printerName", zebra}, {"imageBytes", "not bytes"}}},
      {"printDocument", ChannelMap{{"printerName", zebra},
                                   {"imageBytes", testing::makeImage("png")},
                                   {"width", 101.6},
                                   {"height", 152.4},
                                   {"copies", 0},
                                   {"jobName", "none"}}},
  };
  // The last case has the right types throughout but asks for 0 copies, so an out-of-range number
  // counts as a bad argument as well. An exception other than ChannelError leaves the loop and
  // fails the test.
  for (const auto& [method, args] : cases) {
    try {
      runCoroutine(host->invokeMethod(method, args));
      ADD_FAILURE() << method << " succeeded";
    } catch (const ChannelError& error) {
      EXPECT_EQ(error.code(), "bad-arguments") << method;
    }
  }
  EXPECT_THROW(runCoroutine(host->invokeMethod("printPdf", {})), printing::MethodNotImplemented);
}

// A scheduler that is not there, or that never answers, gives host errors on every method and
// never holds the loop.
TEST(CupsHostWithoutSchedulerTest, EveryMethodIsAHostErrorAndTheLoopRunsOn) {
  asio::io_context listenerIo;
  // Port 0 lets the system pick a free port. The socket listens but nothing accepts, so a client
  // can connect through the system's backlog and then waits for an answer that never comes.
  asio::ip::tcp::acceptor silent(listenerIo, {asio::ip::make_address("127.0.0.1"), 0});
  // The first address refuses connections at once, the second takes them and stays silent: one
  // gives a quick error, the other has to be ended by the deadline.
  const std::string servers[] = {"127.0.0.1:" + std::to_string(testing::closedPort()),
                                 "127.0.0.1:" + std::to_string(silent.local_endpoint().port())};
  const std::pair<std::string, ChannelValue> calls[] = {
      {"printerlist", ChannelValue{}},
      {"getPaperSizes", ChannelMap{{"printerName", "Any"}}},
      {"printDocument", ChannelMap{{"printerName", "Any"},
                                   {"imageBytes", testing::makeImage("png")},
                                   {"width", 101.6},
                                   {"height", 152.4},
                                   {"copies", 1},
                                   {"jobName", "x"}}},
      {"setDefaultPrinter", ChannelMap{{"printerName", "Any"}}},
  };
  for (const auto& server : servers) {
    auto host =
        makeCupsHost({.server = server, .limits = {.deadline = std::chrono::milliseconds(500)}});
    for (const auto& [method, args] : calls) {
      SCOPED_TRACE(server + " " + method);
      asio::io_context io;
      int ticks = 0;
      // Set by the call's completion handler and polled by the ticker; both run on this thread
      // inside io.run(), so no lock is needed.
      std::optional<std::string> code;
      asio::co_spawn(io, host->invokeMethod(method, args), [&](std::exception_ptr e, ChannelValue) {
        try {
          if (e) std::rethrow_exception(e);
        } catch (const ChannelError& error) {
          code = error.code();
        }
      });
      asio::co_spawn(
          io,
          [&]() -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor);
            // The ticker ends once the call has failed, which leaves the loop without work and
            // lets io.run() return.
            while (!code) {
              timer.expires_after(std::chrono::milliseconds(50));
              co_await timer.async_wait(asio::use_awaitable);
              ++ticks;
            }
          },
          asio::detached);
      io.run();
      ASSERT_TRUE(code);
      EXPECT_TRUE(*code == "cups-unreachable" || *code == "timeout" || *code == "cups-error")
          << *code;
      // The silent server keeps the call waiting; the loop kept ticking meanwhile.
      if (&server == &servers[1]) {
        // A 500 ms deadline has room for about ten ticks of 50 ms. More than five leaves slack for
        // a slow machine, while a call that blocked the loop would hold the ticker back.
        EXPECT_GT(ticks, 5);
      }
    }
  }

  // The same failure seen through Printer: the caller gets an empty list and one console line
  // instead of an exception.
  InstalledChannel installed(makeCupsHost({.server = servers[0], .limits = {}}));
  ConsoleCapture console;
  EXPECT_TRUE(runCoroutine(Printer().getPrinters()).empty());
  ASSERT_EQ(console.out().size(), 1u);
  EXPECT_THAT(console.out()[0], ::testing::StartsWith("Failed to get printers: 'Cannot reach"));
}

// One thread, so that the second print of a queue reuses the destination kept by the first.
TEST_F(CupsHostTest, PrintsInTurnOnTwoQueuesReuseTheirKeptDestinations) {
  InstalledChannel oneThread(makeCupsHost({.server = std::nullopt, .limits = {.threads = 1}}));
  // Alternating matters: the third and fourth prints return to a queue after the other was used,
  // so each kept destination has to be matched to its queue rather than be simply the last one.
  for (const auto* queue : {&zebra, &pdf, &zebra, &pdf}) {
    auto result = print(*queue, testing::makeImage("png"), 101.6, 152.4, 1, "again");
    ASSERT_EQ(valueOf<std::string>(result, "status"), "success") << *queue;
    auto job = CupsQueues::jobWhenEnded(static_cast<int>(valueOf<std::int64_t>(result, "jobId")),
                                        std::chrono::seconds(60));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->state, IPP_JSTATE_COMPLETED) << job->stateReasons;
  }
}

// A print to a destination kept from the print before goes without a lookup; when the queue has
// gone or stopped accepting jobs meanwhile, the print fails just as one without a kept
// destination does.
TEST_F(CupsHostTest, APrintToAKeptDestinationWhoseQueueChangedFailsAsAnyOther) {
  InstalledChannel oneThread(makeCupsHost({.server = std::nullopt, .limits = {.threads = 1}}));
  CupsQueues own;
  const auto removed = own.add("Removed", testing::kZebraModel);
  const auto rejecting = own.add("Rejecting", testing::kZebraModel);
  struct Case {
    std::string queue;
    std::string tool;
    ::testing::Matcher<std::string> message;
  };
  // A plain string matches the whole message, while the rejecting queue's message need only
  // contain its phrase.
  const Case cases[] = {
      {removed, "lpadmin -x", "Unknown printer \"" + removed + "\""},
      {rejecting, "cupsreject", HasSubstr("not accepting jobs")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    // This print must succeed before the queue is changed, since it is what makes the host thread
    // keep the destination that the second print then uses.
    auto first = print(c.queue, testing::makeImage("png"), 101.6, 152.4, 1, "first");
    ASSERT_EQ(valueOf<std::string>(first, "status"), "success");
    own.command(c.tool, c.queue);
    auto second = print(c.queue, testing::makeImage("png"), 101.6, 152.4, 1, "second");
    EXPECT_EQ(valueOf<std::string>(second, "status"), "error");
    EXPECT_THAT(valueOf<std::string>(second, "message"), c.message);
  }
}

// A host thread asks the scheduler over one connection, print after print; when the scheduler
// closes it meanwhile (as on a restart), the next print takes a new one and still prints.
TEST_F(CupsHostTest, AHostThreadKeepsOneSchedulerConnectionAndOutlivesItsClosing) {
  // With both delays at zero the relay only passes traffic on, so here it serves to count and cut
  // connections.
  testing::SlowScheduler relay(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  // Each kind of thread is held to one, so that the number of connections does not depend on which
  // thread takes a call.
  InstalledChannel oneThread(
      makeCupsHost({.server = relay.server(), .limits = {.threads = 1, .jobThreads = 1}}));
  auto printOnce = [&](const std::string& name) {
    auto result = print(zebra, testing::makeImage("png"), 101.6, 152.4, 1, name);
    EXPECT_EQ(valueOf<std::string>(result, "status"), "success") << name;
    return valueOf<std::int64_t>(result, "jobId");
  };
  for (const auto* name : {"kept 1", "kept 2", "kept 3"})
    printOnce(name);
  EXPECT_FALSE(runCoroutine(Printer().getPrinters()).empty());
  // Three prints and a printer listing have gone by, so the listing shared the prints' connection
  // too.
  EXPECT_EQ(relay.connections(), 1);

  relay.dropConnections();
  const auto id = printOnce("after the restart");
  // Two in all: one replacement after the cut, and no further connection for the steps of the same
  // print.
  EXPECT_EQ(relay.connections(), 2);
  auto job = CupsQueues::job(static_cast<int>(id));
  ASSERT_TRUE(job);
  EXPECT_EQ(job->name, "after the restart");
}

// A scheduler whose answers come late. Both callers of a one-thread host are told that their
// print failed, so neither may print: the first job is made after its caller's deadline and is
// cancelled at once, the second print never starts.
TEST_F(CupsHostTest, APrintWhoseCallerGaveUpNeverPrints) {
  CupsQueues own;
  auto queue = own.add("Slow", testing::kZebraModel);
  // The first answer comes 1.5 s late, so Create-Job is asked for at 1.5 s and a little; the
  // scheduler makes the job at once, but its answer comes 2.5 s later, after the caller's 3 s
  // deadline (each wait stays under libcups's own 3 s timeout, so the host still reads it).
  testing::SlowScheduler slow(std::chrono::milliseconds(1500), std::chrono::milliseconds(2500));
  {
    // The 3 s deadline falls between the job's making, shortly after 1.5 s, and the answer about
    // it at some 4 s (1.5 + 2.5).
    auto host = makeCupsHost(
        {.server = slow.server(), .limits = {.deadline = std::chrono::seconds(3), .threads = 1}});
    ChannelMap args;
    args.set("printerName", queue);
    args.set("imageBytes", testing::makeImage("png"));
    args.set("width", 101.6);
    args.set("height", 152.4);
    args.set("copies", 1);
    args.set("jobName", "late");
    asio::io_context io;
    std::vector<std::string> codes;
    // Both calls are started before the loop runs. The single thread is busy with one until about
    // 4 s, so the other passes its deadline while still waiting.
    for (int i = 0; i < 2; ++i) {
      asio::co_spawn(io, host->invokeMethod("printDocument", args),
                     [&](std::exception_ptr e, ChannelValue) {
                       try {
                         if (e) std::rethrow_exception(e);
                         codes.emplace_back("printed");
                       } catch (const ChannelError& error) {
                         codes.push_back(error.code());
                       }
                     });
    }
    // Returns when both callers have their time-outs, while the host's thread may still be waiting
    // for the late answer.
    io.run();
    EXPECT_THAT(codes, ElementsAre("timeout", "timeout"));
  }  // waits for the host's thread

  auto jobs = CupsQueues::jobs(queue);
  // One job for two calls: the second print never got as far as asking for one.
  ASSERT_EQ(jobs.size(), 1u);
  auto job = CupsQueues::jobWhenEnded(jobs[0], std::chrono::seconds(30));
  ASSERT_TRUE(job);
  EXPECT_EQ(job->state, IPP_JSTATE_CANCELED) << job->stateReasons;
}

// Prints that wait for a busy host thread are bounded in number and in bytes; a print beyond
// either bound is refused at once, and the places come free again.
TEST(CupsHostBacklogTest, APrintBeyondTheBoundIsRefusedAtOnceAsBusy) {
  asio::io_context listenerIo;
  asio::ip::tcp::acceptor silent(listenerIo, {asio::ip::make_address("127.0.0.1"), 0});
  const auto server = "127.0.0.1:" + std::to_string(silent.local_endpoint().port());
  auto image = testing::makeImage("png");
  ChannelMap args;
  args.set("printerName", "Any");
  args.set("imageBytes", image);
  args.set("width", 101.6);
  args.set("height", 152.4);
  args.set("copies", 1);
  args.set("jobName", "x");

  struct Case {
    std::string bound;
    std::size_t prints;
    std::size_t bytes;
  };
  // A print's room is its image and its decoded pixels, a byte each.
  const auto room = image.size() + declaredImageSize(image)->pixels();
  // In each case the other bound is out of reach. With 1.5 rooms of bytes, the waiting print takes
  // 1 and a further one would need 2, so it is refused. The running print holds no place, or the
  // second call would already be refused where one print may wait.
  const Case cases[] = {{"prints", 1, 100 * room}, {"bytes", 10, room * 3 / 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bound);
    using Clock = std::chrono::steady_clock;
    auto host = makeCupsHost({.server = server,
                              .limits = {.deadline = std::chrono::milliseconds(800),
                                         .threads = 1,
                                         .maxWaitingPrints = c.prints,
                                         .maxWaitingBytes = c.bytes}});
    asio::io_context io;
    struct Answer {
      std::string code, message;
      Clock::duration after{};
    };
    // Sized beforehand because the answers come out of order: the refused third call writes its
    // slot first.
    std::vector<Answer> answers(3);
    // `i` and `start` are captured by copy, since this function has returned long before the
    // answer arrives.
    auto call = [&](int i) {
      auto start = Clock::now();
      asio::co_spawn(
          io, host->invokeMethod("printDocument", args),
          [&, i, start](std::exception_ptr e, ChannelValue) {
            try {
              if (e) std::rethrow_exception(e);
            } catch (const ChannelError& error) {
              answers[i] = {error.code(), error.message().value_or(""), Clock::now() - start};
            }
          });
    };
    // The first print holds the thread (the scheduler never answers), the second waits for it,
    // the third finds the backlog full.
    call(0);
    // Gives the host's thread time to take the first print out of the backlog; calling all three
    // together could leave the first still in the only place and get the second refused.
    asio::steady_timer pause(io, std::chrono::milliseconds(200));
    pause.async_wait([&](auto) {
      call(1);
      call(2);
    });
    io.run();
    EXPECT_NE(answers[0].code, "busy");
    EXPECT_NE(answers[1].code, "busy");
    EXPECT_EQ(answers[2].code, "busy");
    EXPECT_THAT(answers[2].message, HasSubstr("printing host is busy"));
    // Far below the 800 ms deadline, so the refusal cannot have waited for the thread or for a
    // time-out.
    EXPECT_LT(answers[2].after, std::chrono::milliseconds(100));

    // This print fails as well, because the scheduler is still silent; what matters is only that
    // the error is no longer "busy".
    try {
      runCoroutine(host->invokeMethod("printDocument", args));
    } catch (const ChannelError& error) {
      EXPECT_NE(error.code(), "busy") << "the backlog did not come free";
    }
  }
}

// Contents of the system-wide and the user's lpoptions, in that order. HOME must be set.
std::vector<std::optional<std::string>> lpoptionsTexts() {
  std::vector<std::optional<std::string>> texts;
  for (std::string path : {std::string("/etc/cups/lpoptions"),
                           std::string(std::getenv("HOME")) + "/.cups/lpoptions"}) {
    std::ifstream in(path);
    // An absent file gives an empty optional, distinct from an empty file's empty text, so a file
    // that was created or removed shows up as a difference.
    if (!in) {
      texts.emplace_back();
      continue;
    }
    std::stringstream text;
    text << in.rdbuf();
    texts.emplace_back(text.str());
  }
  return texts;
}

// The fixture puts back the user's default printer, and the lpoptions files, as it found them.
TEST(CupsQueuesTest, TheUsersDefaultIsAsFoundAfterARun) {
  ASSERT_TRUE(CupsQueues::schedulerRunning());
  CupsQueues outer;
  auto before = outer.add("Before", testing::kZebraModel);
  // Gives the user a known default first, so that there is something definite to put back.
  outer.command("lpoptions -d", before);
  ASSERT_EQ(CupsQueues::userDefault(), before);
  auto files = lpoptionsTexts();
  {
    // Ending this block destroys the inner set, and that is the moment when the earlier default
    // must return.
    CupsQueues queues;
    auto other = queues.add("Other", testing::kZebraModel);
    InstalledChannel installed(makeCupsHost());
    ASSERT_TRUE(runCoroutine(Printer().setDefaultPrinter(other)));
    // Shows that the default really changed; otherwise the checks after the block would pass
    // without anything having been put back.
    ASSERT_EQ(CupsQueues::userDefault(), other);
  }
  EXPECT_EQ(CupsQueues::userDefault(), before);
  EXPECT_EQ(lpoptionsTexts(), files);
}

}  // namespace
}  // namespace tovra::hosts::cups
