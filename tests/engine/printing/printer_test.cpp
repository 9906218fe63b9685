/*
 * Drives Printer against a fake host installed on the printing channel and checks three things:
 * the value the caller gets, the arguments the host recorded and the lines written to the console.
 * A test first scripts the host's answer or failure for a method name, then runs the coroutine to
 * its end, then looks at the results. Host errors are turned into plain values, while a missing
 * handler or an answer of the wrong shape comes out as an exception. The last test goes to the
 * channel directly, with no host installed.
 */
#include "engine/printing/printer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/codec/json.hpp"
#include "support/console_capture.hpp"
#include "support/fake_printing_host.hpp"
#include "support/run_coroutine.hpp"

namespace tovra::printing {
namespace {

using testing::ConsoleCapture;
using ::testing::ElementsAre;
using testing::FakePrintingHost;
using testing::InstalledChannel;
using ::testing::IsEmpty;
using testing::runCoroutine;

// Comparing the encoded text pins the order of keys and the kind of number as well as the values:
// a real 210 reads 210.0, an integer 7 reads 7.
std::string jsonOf(const ChannelValue& value) {
  return json::encode(toJson(value));
}

std::string jsonOf(const Records& records) {
  ChannelList list(records.begin(), records.end());
  return jsonOf(ChannelValue(std::move(list)));
}

// Members are built in the order declared, so host must stand before installed, which takes it.
// Each test gets a new fixture, so scripted answers and recorded calls do not carry over.
class PrinterTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakePrintingHost> host = std::make_shared<FakePrintingHost>();
  InstalledChannel installed{host};
  ConsoleCapture console;
};

TEST_F(PrinterTest, PrinterRecordsComeBackInTheHostsOrderWithTheirExtraKeys) {
  host->answer("printerlist",
               ChannelList{ChannelMap{{"name", "Zebra"}, {"isDefault", true}, {"state", "idle"}},
                           ChannelMap{{"name", "PDF"}, {"paperWidth", 210.0}}});
  auto printers = runCoroutine(Printer().getPrinters());
  EXPECT_EQ(
      jsonOf(printers),
      R"([{"name":"Zebra","isDefault":true,"state":"idle"},{"name":"PDF","paperWidth":210.0}])");
  ASSERT_EQ(host->calls().size(), 1u);
  // A call without arguments sends an absent value, not an empty map.
  EXPECT_TRUE(host->calls()[0].args.isAbsent());
  EXPECT_THAT(console.out(), IsEmpty());
}

// A failed call gives an empty list too; only the console line tells the two apart.
TEST_F(PrinterTest, NoPrintersIsAnEmptyListWithoutConsoleLine) {
  host->answer("printerlist", ChannelList{});
  EXPECT_THAT(runCoroutine(Printer().getPrinters()), IsEmpty());
  EXPECT_THAT(console.out(), IsEmpty());
}

TEST_F(PrinterTest, HostErrorsBecomePlainValuesAndConsoleLines) {
  struct Case {
    std::optional<std::string> message;
    std::string line;
  };
  // A missing message and an empty one stay distinct in the line: 'null' against ''.
  const Case cases[] = {
      {"spooler stopped", "'spooler stopped'."},
      {std::nullopt, "'null'."},
      {"", "''."},
  };
  for (const auto& c : cases) {
    host->fail("printerlist", ChannelError("E", c.message));
    host->fail("getPaperSizes", ChannelError("E", c.message));
    // The error's details, here x, must not show up in the console line.
    host->fail("setDefaultPrinter", ChannelError("E", c.message, ChannelMap{{"x", 1}}));
    // Made anew on each pass, so that the match below sees just this pass's three lines.
    ConsoleCapture lines;
    EXPECT_THAT(runCoroutine(Printer().getPrinters()), IsEmpty());
    EXPECT_THAT(runCoroutine(Printer().getPaperSizes("Zebra")), IsEmpty());
    EXPECT_FALSE(runCoroutine(Printer().setDefaultPrinter("Zebra")));
    EXPECT_THAT(lines.out(), ElementsAre("Failed to get printers: " + c.line,
                                         "Failed to get paper sizes: " + c.line,
                                         "Failed to set default printer: " + c.line));
  }
}

// Printing differs from the other operations: the failure is told in the returned map, and a
// missing message becomes a JSON null, not the text "null".
TEST_F(PrinterTest, PrintHostErrorBecomesAnErrorMapWithoutConsoleLine) {
  host->fail("printDocument", ChannelError("E", "paper jam"));
  EXPECT_EQ(jsonOf(runCoroutine(Printer().printDocument("Z", Bytes{1}, 1.0, 1.0, 1, "j"))),
            R"({"status":"error","message":"paper jam"})");
  host->fail("printDocument", ChannelError("E", std::nullopt));
  EXPECT_EQ(jsonOf(runCoroutine(Printer().printDocument("Z", Bytes{1}, 1.0, 1.0, 1, "j"))),
            R"({"status":"error","message":null})");
  EXPECT_THAT(console.out(), IsEmpty());
}

TEST_F(PrinterTest, ArgumentMapsAreSentInOrderWithRealSizesAndValuesAsGiven) {
  host->answer("printDocument", ChannelMap{{"status", "success"}, {"message", "ok"}});
  host->answer("getPaperSizes", ChannelList{});
  host->answer("setDefaultPrinter", true);
  runCoroutine(Printer().printDocument("Zebra", Bytes{0x89, 0x50}, 101.6, 152.4, 2, "Label"));
  runCoroutine(Printer().printDocument("", Bytes{}, 100, 0, 0, ""));
  runCoroutine(Printer().getPaperSizes("Zebra"));
  runCoroutine(Printer().setDefaultPrinter("PDF"));

  const auto& calls = host->calls();
  // Stops the test here if a call is missing, as the indexing below would run past the end.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].method, "printDocument");
  // The keys are gathered by walking the map, which checks their order apart from the comparison
  // of values.
  std::vector<std::string> keys;
  for (const auto& [key, value] : *calls[0].args.get<ChannelMap>())
    keys.push_back(key);
  EXPECT_THAT(keys,
              ElementsAre("printerName", "imageBytes", "width", "height", "copies", "jobName"));
  EXPECT_EQ(calls[0].args, ChannelValue(ChannelMap{{"printerName", "Zebra"},
                                                   {"imageBytes", Bytes{0x89, 0x50}},
                                                   {"width", 101.6},
                                                   {"height", 152.4},
                                                   {"copies", 2},
                                                   {"jobName", "Label"}}));
  // Whole sizes still travel as reals; nothing is checked or corrected.
  const auto& second = *calls[1].args.get<ChannelMap>();
  // The pointer is null when the value holds another type, so this catches a width of 100 sent as
  // an integer.
  EXPECT_NE(second.find("width")->get<double>(), nullptr);
  EXPECT_EQ(*second.find("width")->get<double>(), 100.0);
  EXPECT_EQ(*second.find("height")->get<double>(), 0.0);
  EXPECT_EQ(*second.find("copies")->get<std::int64_t>(), 0);
  EXPECT_EQ(*second.find("printerName")->get<std::string>(), "");
  EXPECT_EQ(calls[2].args, ChannelValue(ChannelMap{{"printerName", "Zebra"}}));
  EXPECT_EQ(calls[3].args, ChannelValue(ChannelMap{{"printerName", "PDF"}}));
}

// A job name reaches the host cut to 255 bytes, never inside a UTF-8 sequence: a name of
// megabytes would otherwise hold a host thread for as long as it takes to send.
TEST_F(PrinterTest, JobNamesAreCutTo255Bytes) {
  host->answer("printDocument", ChannelMap{{"status", "success"}, {"message", "ok"}});
  const std::string a255(255, 'a');
  // The third name is 254 + 2 = 256 bytes; a plain cut at 255 would leave half of the two-byte
  // character, so the cut falls back to 254. The three-byte character goes whole after 253 bytes
  // (256 in all) and stays after 252 (exactly 255).
  const std::pair<std::string, std::string> cases[] = {
      {a255, a255},
      {a255 + "b", a255},
      {std::string(254, 'a') + "\xC3\xA9", std::string(254, 'a')},
      {std::string(253, 'a') + "\xE2\x82\xAC", std::string(253, 'a')},
      {std::string(252, 'a') + "\xE2\x82\xAC", std::string(252, 'a') + "\xE2\x82\xAC"},
      {std::string(8 << 20, 'x'), std::string(255, 'x')},
  };
  for (const auto& [given, sent] : cases) {
    runCoroutine(Printer().printDocument("Zebra", Bytes{0x89}, 101.6, 152.4, 1, given));
    // The host keeps the calls of earlier passes, so the latest is the last one.
    EXPECT_EQ(*host->calls().back().args.get<ChannelMap>()->find("jobName"), ChannelValue(sent))
        << given.size();
  }
}

TEST_F(PrinterTest, ImageBytesReachTheHostWithoutACopy) {
  const std::uint8_t* seen = nullptr;
  // The handler notes the address of the bytes while it holds the arguments; the address is only
  // compared later, never read through.
  host->script("printDocument", [&](const ChannelValue& args) -> ChannelValue {
    seen = args.get<ChannelMap>()->find("imageBytes")->get<Bytes>()->data();
    return ChannelMap{{"status", "success"}, {"message", "ok"}};
  });
  Bytes image(1 << 20, 7);
  // Taken before the move, after which image no longer owns the buffer. A copy anywhere on the way
  // would give the host another address.
  const auto* original = image.data();
  runCoroutine(Printer().printDocument("Z", std::move(image), 1.0, 1.0, 1, "j"));
  EXPECT_EQ(seen, original);
}

// An unfamiliar status and extra keys such as jobId and media pass through untouched.
TEST_F(PrinterTest, HostResultsAreReturnedAsTheHostMadeThem) {
  host->answer("printDocument", ChannelMap{{"status", "queued"}, {"message", "ok"}, {"jobId", 7}});
  host->answer("getPaperSizes",
               ChannelList{ChannelMap{
                   {"name", "A4"}, {"width", 210.0}, {"height", 297.0}, {"media", "iso_a4"}}});
  // Here false is the host's own answer, though a failed call returns the same value.
  host->answer("setDefaultPrinter", false);
  EXPECT_EQ(jsonOf(runCoroutine(Printer().printDocument("Z", Bytes{}, 1.0, 1.0, 1, "j"))),
            R"({"status":"queued","message":"ok","jobId":7})");
  EXPECT_EQ(jsonOf(runCoroutine(Printer().getPaperSizes("Z"))),
            R"([{"name":"A4","width":210.0,"height":297.0,"media":"iso_a4"}])");
  EXPECT_FALSE(runCoroutine(Printer().setDefaultPrinter("Z")));
}

// Every operation, run for its failure only.
const std::pair<std::string, std::function<void()>> kOperations[] = {
    {"printerlist", [] { runCoroutine(Printer().getPrinters()); }},
    {"getPaperSizes", [] { runCoroutine(Printer().getPaperSizes("Z")); }},
    {"printDocument",
     [] { runCoroutine(Printer().printDocument("Z", Bytes{}, 1.0, 1.0, 1, "j")); }},
    {"setDefaultPrinter", [] { runCoroutine(Printer().setDefaultPrinter("Z")); }},
};

// No method is scripted, so each operation meets a host without a handler. Unlike a ChannelError,
// this is neither turned into a value nor printed.
TEST_F(PrinterTest, AMissingHandlerReachesTheCaller) {
  for (const auto& [method, operation] : kOperations) {
    EXPECT_THROW(operation(), MethodNotImplemented) << method;
  }
  EXPECT_THAT(console.out(), IsEmpty());
}

TEST_F(PrinterTest, AnswersOfTheWrongShapeReachTheCaller) {
  struct Case {
    std::string method;
    ChannelValue answer;
  };
  // One bad element spoils a whole list, even after a good record, and the integer 1 does not pass
  // for true.
  const Case cases[] = {
      {"printerlist", ChannelValue{}},
      {"printerlist", ChannelMap{{"name", "Z"}}},
      {"printerlist", ChannelList{ChannelMap{{"name", "Z"}}, "not a map"}},
      {"getPaperSizes", ChannelValue{}},
      {"getPaperSizes", ChannelList{ChannelList{}}},
      {"printDocument", ChannelValue{}},
      {"printDocument", ChannelList{}},
      {"setDefaultPrinter", ChannelValue{}},
      {"setDefaultPrinter", 1},
  };
  for (const auto& c : cases) {
    host->answer(c.method, c.answer);
    for (const auto& [method, operation] : kOperations) {
      // Runs just the operation whose answer was scripted. The names must match those in
      // kOperations exactly, or the case checks nothing.
      if (method == c.method) {
        EXPECT_THROW(operation(), UnexpectedAnswer) << method << " " << c.answer.typeName();
      }
    }
  }
  EXPECT_THAT(console.out(), IsEmpty());
}

// A plain TEST, without the fixture, so nothing installs a host. Run after the others in one
// process, it also relies on their InstalledChannel having removed its host when destroyed.
TEST(PrintingChannelTest, WithoutAnInstalledHostNoMethodHasAHandler) {
  EXPECT_THROW(runCoroutine(channel()->invokeMethod("printerlist", {})), MethodNotImplemented);
}

}  // namespace
}  // namespace tovra::printing
