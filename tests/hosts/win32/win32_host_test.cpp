// The Win32 host against the spooler it runs with (under Wine: the CUPS queues of the Linux
// side). The checks that print need a queue, named by TOVRA_WINE_QUEUE; they are skipped without.
#include "hosts/win32/win32_host.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/printing/channel_error.hpp"
#include "engine/printing/job_status.hpp"
#include "hosts/win32/image_decoder.hpp"
#include "support/run_coroutine.hpp"

namespace tovra::hosts::win32 {
namespace {

using printing::Bytes;
using printing::ChannelError;
using printing::ChannelList;
using printing::ChannelMap;
using printing::ChannelValue;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using tovra::testing::runCoroutine;

// Two pixels, RGBA: opaque red, then blue that is fully transparent.
const Bytes kRedAndClear = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
                            0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01,
                            0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00,
                            0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00,
                            0x46, 0x00, 0x0e, 0xfa, 0x02, 0xfe, 0xf5, 0x1e, 0x4c, 0xa9, 0x00, 0x00,
                            0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Each call gets a host of its own, which is gone once the answer is back, so nothing a host
// remembers carries over to the next call. A test that relies on such memory has to keep one host
// itself.
ChannelValue call(const std::string& method, ChannelValue args = {}) {
  auto host = makeWin32Host();
  return runCoroutine(host->invokeMethod(method, std::move(args)));
}

// The host error of a call that must fail.
ChannelError failure(const std::string& method, ChannelValue args) {
  // Only a ChannelError is caught. An exception of another type passes through and fails the
  // calling test.
  try {
    call(method, std::move(args));
  } catch (const ChannelError& error) {
    return error;
  }
  // ADD_FAILURE records the failure without ending the function, so a value must still be
  // returned. The code "none" matches no expected code, so the caller's comparison fails as well.
  ADD_FAILURE() << method << " did not fail";
  return ChannelError("none", std::nullopt);
}

// Sizes are in millimetres: 50.8 x 25.4 is a label of 2 x 1 inches. The arguments are complete and
// well formed by default, so a test can spoil or replace a single one and know what it is testing.
ChannelMap printArgs(std::string printer, Bytes image, std::int64_t copies = 1) {
  return ChannelMap{{"printerName", std::move(printer)},
                    {"imageBytes", std::move(image)},
                    {"width", 50.8},
                    {"height", 25.4},
                    {"copies", copies},
                    {"jobName", "tovra test"}};
}

TEST(Win32ImageDecoder, DecodesToRowsOfBgrxOnWhitePaper) {
  // The decoder is called directly here, with no host around it, so the test holds the apartment
  // itself. Declared first, it outlives the pixels and every decodeImage call below.
  ComApartment com;
  const auto pixels = decodeImage(kRedAndClear);
  ASSERT_EQ(pixels.width, 2u);
  ASSERT_EQ(pixels.height, 1u);
  // Four bytes per pixel in the order blue, green, red, unused. Opaque red becomes 0, 0, 255 and
  // the clear blue becomes the white of the paper. The fourth byte is 0 for both, so it carries no
  // alpha. The row is 2 x 4 = 8 bytes long, without padding.
  const std::vector<std::uint8_t> expected = {0, 0, 255, 0, 255, 255, 255, 0};
  EXPECT_EQ(pixels.bgrx, expected);

  // The signature of a PNG without the rest, and a GIF whose frame of 2 x 1 pixels is larger than
  // the 1 x 1 screen its header declares (the size the print's room was judged by).
  const Bytes cut(kRedAndClear.begin(), kRedAndClear.begin() + 20);
  // The CUPS decoder's test feeds in these same bytes and expects the one pixel that lies on the
  // screen. Here the picture must be refused instead.
  const Bytes largeFrame = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1,    0,    1,    0, 0x80, 0,
                            0,    0,    0,    0,    0xff, 0xff, 0xff, 0x2c, 0,    0, 0,    0,
                            2,    0,    1,    0,    0,    2,    2,    0x44, 0x0a, 0, 0x3b};
  // The cut PNG ends after the width in its IHDR chunk: 8 bytes of signature, 4 of length, 4 of
  // type and 4 of width make 20, so even the height is absent.
  for (const auto& image : {cut, largeFrame}) {
    try {
      decodeImage(image);
      ADD_FAILURE() << "decoded " << image.size() << " bytes";
    } catch (const ChannelError& error) {
      EXPECT_EQ(error.code(), "bad-image");
    }
  }
}

TEST(Win32Host, RefusesBadCallsBeforeTheSpoolerSeesThem) {
  struct Case {
    std::string method;
    ChannelValue args;
    std::string code;
    std::string message;
  };
  // Zero is the first value below the allowed range. Everything else in these arguments is well
  // formed, so the copies alone cause the refusal.
  auto withCopies = printArgs("any", kRedAndClear, 0);
  // Just the first bytes of a BMP. The expected code is unsupported-format, not bad-image: the
  // format is refused as such, before any decoding could fail.
  const Bytes bitmap = {'B', 'M', 0x36, 0, 0, 0};
  // The job ids probe different limits. 1 << 40 does not fit in 32 bits and its low 32 bits are
  // all 0, so a shortened id would show up as "Job 0" in the message. 2'000'000'000 does fit, and
  // stands for a plausible id that no job is expected to have.
  const Case cases[] = {
      {"printDocument", ChannelValue("x"), "bad-arguments", "The arguments must be a map"},
      {"printDocument", ChannelMap{}, "bad-arguments", "Argument \"printerName\" must be a string"},
      {"printDocument", withCopies, "bad-arguments",
       "Argument \"copies\" must be a whole number of at least 1"},
      {"printDocument", printArgs("any", bitmap), "unsupported-format",
       "The document is not a PNG, JPEG, GIF or TIFF image; nothing was printed"},
      {"getPaperSizes", ChannelMap{}, "bad-arguments", "Argument \"printerName\" must be a string"},
      {"getPaperSizes", ChannelMap{{"printerName", "tovra no such printer"}}, "not-found",
       "Unknown printer \"tovra no such printer\""},
      {"setDefaultPrinter", ChannelMap{{"printerName", "tovra no such printer"}}, "not-found",
       "Unknown printer \"tovra no such printer\""},
      {"printDocument", printArgs("tovra no such printer", kRedAndClear), "not-found",
       "Unknown printer \"tovra no such printer\""},
      {"getJobStatus", ChannelMap{}, "bad-arguments", "Argument \"jobId\" must be a whole number"},
      {"getJobStatus", ChannelMap{{"jobId", std::int64_t{0}}}, "not-found", "Job 0 not found"},
      {"getJobStatus", ChannelMap{{"jobId", std::int64_t{1} << 40}}, "not-found",
       "Job 1099511627776 not found"},
      {"getJobStatus", ChannelMap{{"jobId", std::int64_t{2'000'000'000}}}, "not-found",
       "Job 2000000000 not found"},
      {"cancelJob", ChannelMap{{"jobId", std::int64_t{2'000'000'000}}}, "not-found",
       "Job 2000000000 not found"},
  };
  for (const auto& c : cases) {
    const auto error = failure(c.method, c.args);
    EXPECT_EQ(error.code(), c.code) << c.method << ": " << c.message;
    // The message is optional. An absent one is compared as an empty text, which equals none of
    // the expected messages.
    EXPECT_EQ(error.message().value_or(""), c.message) << c.method;
  }
  // This refusal is told by its exception type, so it does not go through failure(), which
  // compares codes and messages.
  EXPECT_THROW(call("printPdf"), printing::MethodNotImplemented);
}

TEST(Win32Host, ListsThePrintersOfTheSpooler) {
  const auto answer = call("printerlist");
  const auto* records = answer.get<ChannelList>();
  // get gives a null pointer when the value holds another type, so this checks the type of the
  // answer before the loop dereferences it.
  ASSERT_NE(records, nullptr);
  int defaults = 0;
  for (const auto& value : *records) {
    const auto* record = value.get<ChannelMap>();
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->find("name"), nullptr);
    EXPECT_NE(record->find("name")->get<std::string>(), nullptr);
    ASSERT_NE(record->find("isDefault"), nullptr);
    if (*record->find("isDefault")->get<bool>()) ++defaults;
  }
  // At most one, since a user may have no default printer. A spooler without printers passes too,
  // with an empty list.
  EXPECT_LE(defaults, 1);
}

// The queue that TOVRA_WINE_QUEUE names, as the spooler lists it.
const char* testQueue() {
  return std::getenv("TOVRA_WINE_QUEUE");
}

TEST(Win32Host, ListsMakesDefaultAndPrintsToTheTestQueue) {
  // This test acts on the real spooler: it sends two print jobs and leaves the queue as the user's
  // default printer.
  const char* queue = testQueue();
  if (!queue) GTEST_SKIP() << "TOVRA_WINE_QUEUE names no test queue";

  const auto list = call("printerlist");
  bool listed = false;
  for (const auto& value : *list.get<ChannelList>())
    listed = listed || *value.get<ChannelMap>()->find("name")->get<std::string>() == queue;
  EXPECT_TRUE(listed) << queue;

  const auto sizes = call("getPaperSizes", ChannelMap{{"printerName", queue}});
  ASSERT_NE(sizes.get<ChannelList>(), nullptr);
  EXPECT_FALSE(sizes.get<ChannelList>()->empty());
  for (const auto& value : *sizes.get<ChannelList>()) {
    const auto& size = *value.get<ChannelMap>();
    EXPECT_GT(*size.find("width")->get<double>(), 0);
    EXPECT_GT(*size.find("height")->get<double>(), 0);
    EXPECT_FALSE(size.find("name")->get<std::string>()->empty());
    EXPECT_NE(size.find("media")->get<std::string>(), nullptr);
  }

  // The queue becomes the user's default printer, as the list then tells.
  EXPECT_EQ(call("setDefaultPrinter", ChannelMap{{"printerName", queue}}), ChannelValue(true));
  // call() makes a new host, so the new default is read back from outside the host that set it.
  // The comparison below works both ways: the queue must be marked, and each other printer must
  // not be.
  const auto printers = call("printerlist");
  for (const auto& value : *printers.get<ChannelList>()) {
    const auto& record = *value.get<ChannelMap>();
    EXPECT_EQ(*record.find("isDefault")->get<bool>(),
              *record.find("name")->get<std::string>() == queue);
  }

  // Two copies are still answered with a single job id, which the message must repeat.
  const auto result = call("printDocument", printArgs(queue, kRedAndClear, 2));
  const auto& map = *result.get<ChannelMap>();
  EXPECT_EQ(*map.find("status")->get<std::string>(), "success");
  const auto jobId = *map.find("jobId")->get<std::int64_t>();
  EXPECT_GT(jobId, 0);
  EXPECT_EQ(*map.find("message")->get<std::string>(),
            "Job " + std::to_string(jobId) + " sent to " + queue);

  // On 4x6 paper the page is the printable area in the device's dots: at most 4 x 6 inches of
  // them, less no more than the margins a label driver keeps.
  auto label = printArgs(queue, kRedAndClear);
  // 101.6 / 25.4 = 4 inches and 152.4 / 25.4 = 6 inches.
  label.set("width", 101.6);
  label.set("height", 152.4);
  const auto printed = call("printDocument", std::move(label));
  const auto& page = *printed.get<ChannelMap>()->find("page")->get<ChannelMap>();
  const auto dpi = *page.find("dpi")->get<std::int64_t>();
  const auto width = *page.find("widthDots")->get<std::int64_t>();
  const auto height = *page.find("heightDots")->get<std::int64_t>();
  // With a dpi of 0 the bounds below would all be 0, and an empty page would pass.
  ASSERT_GT(dpi, 0);
  EXPECT_LE(width, 4 * dpi);
  // The margins may take a quarter of an inch in all, not on each side. At 203 dpi, 203 / 4 is 50
  // in whole numbers, so the width must lie between 762 and 812 dots and the height between 1168
  // and 1218.
  EXPECT_GE(width, 4 * dpi - dpi / 4);
  EXPECT_LE(height, 6 * dpi);
  EXPECT_GE(height, 6 * dpi - dpi / 4);
}

// One host throughout: it remembers the jobs it has spooled.
TEST(Win32Host, TellsTheStateOfAJobItPrintedAndCancelsIt) {
  const char* queue = testQueue();
  if (!queue) GTEST_SKIP() << "TOVRA_WINE_QUEUE names no test queue";
  auto host = makeWin32Host();
  const auto printed =
      runCoroutine(host->invokeMethod("printDocument", printArgs(queue, kRedAndClear)));
  const auto jobId = *printed.get<ChannelMap>()->find("jobId")->get<std::int64_t>();
  const ChannelMap args{{"jobId", jobId}};

  const auto answer = runCoroutine(host->invokeMethod("getJobStatus", args));
  const auto status = printing::jobStatusFrom(answer);
  EXPECT_EQ(*status.job.find("id"), ChannelValue(jobId));
  EXPECT_EQ(*status.job.find("printer"), ChannelValue(queue));
  EXPECT_EQ(*status.job.find("name"), ChannelValue("tovra test"));
  // A copy of the state before the cancelling, which the catch block below needs to judge a
  // refusal.
  const std::string state = *status.job.find("state")->get<std::string>();
  // Timing decides which of these is seen. "unknown" is the answer for a job that left the spooler
  // without having been seen printed.
  EXPECT_THAT(state, ::testing::AnyOf("pending", "processing", "completed", "unknown"));
  EXPECT_NE(status.job.find("reasons")->get<ChannelList>(), nullptr);
  EXPECT_THAT(*status.printer.find("state")->get<std::string>(),
              ::testing::AnyOf("idle", "processing", "stopped"));
  EXPECT_NE(status.printer.find("accepting")->get<bool>(), nullptr);

  // Wine's spooler hands a job to CUPS as soon as it is spooled and forgets it: it has left, and
  // can no longer be cancelled. A job still in the spooler is cancelled.
  try {
    EXPECT_EQ(runCoroutine(host->invokeMethod("cancelJob", args)), ChannelValue(true));
    const auto after =
        printing::jobStatusFrom(runCoroutine(host->invokeMethod("getJobStatus", args)));
    EXPECT_EQ(*after.job.find("state"), ChannelValue("canceled"));
  } catch (const ChannelError& error) {
    // A refusal is accepted only if the job had already left when its state was first asked.
    EXPECT_EQ(state, "unknown");
    // The code differs from the "not-found" of an id the host has never met: this host spooled the
    // job, so it knows the id but can no longer act on it.
    EXPECT_EQ(error.code(), "not-possible");
    EXPECT_EQ(error.message().value_or(""),
              "Job " + std::to_string(jobId) + " has left the print spooler");
  }
}

}  // namespace
}  // namespace tovra::hosts::win32
