#include "engine/log/error_entry.hpp"

#include <gtest/gtest.h>

#include "support/utc_time_zone.hpp"

namespace tovra::log {
namespace {

using namespace std::chrono;

// 2026-03-04 05:06:07 UTC.
const system_clock::time_point kBase = system_clock::time_point(seconds(1772600767));

TEST(ErrorEntry, TimeThenOneLineEach) {
  testing::UtcTimeZone utc;
  EXPECT_EQ(errorEntry(kBase + milliseconds(5), {"Error parsing request.", "bad"}),
            "ERROR - 2026-03-04 05:06:07.005\nError parsing request.\nbad");
}

// Text from a request or a failure never starts a line of its own: an entry keeps its layout.
TEST(ErrorEntry, OutsideTextCannotForgeLines) {
  testing::UtcTimeZone utc;
  EXPECT_EQ(errorEntry(kBase, {"GET /a\nb", "Error thrown by handler.", "x\x7f"}),
            "ERROR - 2026-03-04 05:06:07.000\nGET /a\\nb\nError thrown by handler.\nx\\x7f");
}

}  // namespace
}  // namespace tovra::log
