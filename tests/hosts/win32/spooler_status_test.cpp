// The spooler's job and printer bits in the API's words, and what the Win32 host answers for a job
// that has left the spooler. Plain code: these run in the Linux build as well.
#include "hosts/win32/spooler_status.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/printing/job_status.hpp"
#include "hosts/win32/seen_jobs.hpp"

namespace tovra::hosts::win32 {
namespace {

using printing::ChannelList;
using printing::ChannelMap;

ChannelList words(std::vector<std::string> list) {
  ChannelList out;
  for (auto& word : list)
    out.emplace_back(std::move(word));
  return out;
}

std::string text(const ChannelMap& map, std::string_view key) {
  const auto* value = map.find(key);
  const auto* word = value ? value->get<std::string>() : nullptr;
  return word ? *word : "<absent>";
}

SpoolerJob job(std::uint32_t status) {
  return {.id = 7,
          .printer = "Zebra",
          .name = "Order 1042",
          .status = status,
          .createdAt = "2026-12-15T09:41:07Z"};
}

TEST(Win32SpoolerStatus, JobBitsBecomeTheStatesAndReasonsOfIpp) {
  struct Case {
    std::uint32_t status;
    const char* state;
    std::vector<std::string> reasons;
  };
  // JOB_INFO_2 Status values as the spooler shows them through a job's life.
  const Case cases[] = {
      {0x0000, "pending", {"job-queued"}},
      {0x0008, "pending", {"job-incoming"}},  // spooling behind a paused printer
      {0x0018, "processing", {"job-incoming", "job-printing"}},
      {0x0010, "processing", {"job-printing"}},
      {0x4000, "processing", {"job-transforming"}},
      {0x1000, "processing", {"queued-in-device"}},
      {0x0001, "held", {"job-hold-until-specified"}},
      {0x0012, "stopped", {"job-printing", "printer-stopped"}},  // "Error - Printing"
      {0x0050, "stopped", {"job-printing", "printer-stopped"}},  // out of paper while printing
      {0x0430, "stopped", {"job-printing", "printer-stopped"}},  // offline, needs a person
      {0x0200, "aborted", {"document-format-error"}},
      {0x0014, "canceled", {"job-printing", "processing-to-stop-point"}},
      {0x0100, "canceled", {}},
      {0x0080, "completed", {"job-completed-successfully"}},
      {0x0084, "completed", {"processing-to-stop-point", "job-completed-successfully"}},
      {0x2080, "completed", {"job-completed-successfully"}},  // printed and kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const auto record = jobRecord(job(c.status), "2026-12-15T09:42:00Z");
    EXPECT_EQ(text(record, "state"), c.state);
    EXPECT_EQ(*record.find("reasons"), printing::ChannelValue(words(c.reasons)));
    EXPECT_EQ(text(record, "name"), "Order 1042");
    EXPECT_EQ(text(record, "printer"), "Zebra");
    EXPECT_EQ(text(record, "createdAt"), "2026-12-15T09:41:07Z");
    // Only an ended job has its end.
    const std::string state = c.state;
    const bool ended = state == "completed" || state == "canceled" || state == "aborted";
    EXPECT_EQ(text(record, "completedAt"), ended ? "2026-12-15T09:42:00Z" : "<absent>");
  }
}

TEST(Win32SpoolerStatus, PrinterBitsBecomeStatesThatEndAWaitWhenAPersonIsNeeded) {
  struct Case {
    std::uint32_t status;
    std::uint32_t attributes;
    const char* state;
    std::vector<std::string> reasons;
    bool accepting;
    bool attention;
  };
  // PRINTER_INFO_2 Status and Attributes (local, queued, ... and "Use Printer Offline" 0x400).
  const Case cases[] = {
      {0x000000, 0x0a40, "idle", {}, true, false},
      {0x000400, 0x0a40, "processing", {}, true, false},
      {0x004000, 0x0a40, "processing", {}, true, false},
      {0x020400, 0x0a40, "processing", {"toner-low"}, true, false},
      {0x000001, 0x0a40, "stopped", {"paused"}, true, true},
      {0x000080, 0x0a40, "stopped", {"offline-report"}, true, true},
      {0x000000, 0x0e40, "stopped", {"offline-report"}, true, true},
      {0x000012, 0x0a40, "stopped", {"other", "media-empty"}, true, true},
      {0x000408, 0x0a40, "stopped", {"media-jam"}, true, true},
      {0x400000, 0x0a40, "stopped", {"door-open"}, true, true},
      {0x100000, 0x0a40, "stopped", {"other"}, true, true},
      {0x000040, 0x0a40, "idle", {"media-needed"}, true, true},
      {0x000800, 0x0a40, "idle", {"output-area-full"}, true, true},
      {0x000004, 0x0a40, "idle", {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.status << " " << c.attributes);
    const auto printer = printerStatus(c.status, c.attributes);
    EXPECT_EQ(text(printer, "state"), c.state);
    EXPECT_EQ(*printer.find("reasons"), printing::ChannelValue(words(c.reasons)));
    EXPECT_EQ(*printer.find("accepting"), printing::ChannelValue(c.accepting));
    // A queued job on that printer: the engine's rule for the end of a wait reads these words.
    const printing::JobStatus status{jobRecord(job(0), std::nullopt), printer};
    EXPECT_EQ(printing::needsAttention(status), c.attention);
  }
}

TEST(Win32SpoolerStatus, SpoolerTimesInIso8601) {
  EXPECT_EQ(isoTime(2026, 12, 5, 9, 4, 7), "2026-12-05T09:04:07Z");
  EXPECT_EQ(isoTime(0, 0, 0, 0, 0, 0), std::nullopt);
  EXPECT_EQ(isoTime(std::chrono::system_clock::from_time_t(1'796'461'447)), "2026-12-05T09:04:07Z");
}

TEST(Win32SeenJobs, AJobThatLeftTheSpoolerIsCompletedOnlyWhenLastSeenPrinted) {
  SeenJobs seen;
  EXPECT_EQ(seen.left(7), std::nullopt);

  // Spooled by this host, then never seen again: nobody can say whether it printed.
  seen.submitted(7, "Zebra", "Order 1042", "2026-12-15T09:41:07Z");
  auto gone = seen.left(7);
  ASSERT_TRUE(gone);
  EXPECT_EQ(text(*gone, "state"), "unknown");
  EXPECT_EQ(*gone->find("reasons"), printing::ChannelValue(ChannelList{}));
  EXPECT_EQ(text(*gone, "name"), "Order 1042");
  EXPECT_EQ(text(*gone, "printer"), "Zebra");
  EXPECT_EQ(text(*gone, "createdAt"), "2026-12-15T09:41:07Z");
  EXPECT_EQ(seen.printerOf(7), "Zebra");

  // Last seen printing, even with an error, is still unknown.
  seen.seen(job(0x12), "2026-12-15T09:41:30Z");
  gone = seen.left(7);
  EXPECT_EQ(text(*gone, "state"), "unknown");
  EXPECT_EQ(text(*gone, "completedAt"), "<absent>");

  // Printed: completed, at the time it was first seen printed.
  EXPECT_EQ(text(seen.seen(job(0x80), "2026-12-15T09:42:00Z"), "completedAt"),
            "2026-12-15T09:42:00Z");
  EXPECT_EQ(text(seen.seen(job(0x84), "2026-12-15T09:42:01Z"), "completedAt"),
            "2026-12-15T09:42:00Z");
  gone = seen.left(7);
  EXPECT_EQ(text(*gone, "state"), "completed");
  EXPECT_EQ(
      *gone->find("reasons"),
      printing::ChannelValue(words({"processing-to-stop-point", "job-completed-successfully"})));
  EXPECT_EQ(text(*gone, "completedAt"), "2026-12-15T09:42:00Z");

  // Cancelled by this host before the spooler showed it printed.
  seen.seen(job(0x10), "2026-12-15T09:43:00Z");
  seen.cancelled(job(0x10), "2026-12-15T09:43:01Z");
  gone = seen.left(7);
  EXPECT_EQ(text(*gone, "state"), "canceled");
  EXPECT_EQ(text(*gone, "completedAt"), "2026-12-15T09:43:01Z");
}

TEST(Win32SeenJobs, ForgetsTheOldestBeyondItsBound) {
  SeenJobs seen(2);
  for (std::int64_t id : {1, 2, 3})
    seen.submitted(id, "Zebra", "label", "2026-12-15T09:41:07Z");
  EXPECT_EQ(seen.left(1), std::nullopt);
  EXPECT_TRUE(seen.left(2));
  EXPECT_TRUE(seen.left(3));
}

}  // namespace
}  // namespace tovra::hosts::win32
