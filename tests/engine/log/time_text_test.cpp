/*
 * Pins the exact text of points in time and of durations; the former are formatted as local time,
 * so that test fixes the zone to UTC first.
 */
#include "engine/log/time_text.hpp"

#include <gtest/gtest.h>

#include "support/utc_time_zone.hpp"

namespace tovra::log {
namespace {

using namespace std::chrono;

// 2026-03-04 05:06:07 UTC.
const system_clock::time_point kBase = system_clock::time_point(seconds(1772600767));

TEST(TimeText, LocalTimeShowsMicrosecondsOnlyWhenNotZero) {
  testing::UtcTimeZone utc;
  EXPECT_EQ(localTimeText(kBase, 'T'), "2026-03-04T05:06:07.000");
  EXPECT_EQ(localTimeText(kBase + milliseconds(120), 'T'), "2026-03-04T05:06:07.120");
  // 120'005 µs is 120 ms and 5 µs, so six digits appear where a whole 120 ms shows three.
  EXPECT_EQ(localTimeText(kBase + microseconds(120'005), ' '), "2026-03-04 05:06:07.120005");
}

TEST(TimeText, ElapsedTime) {
  EXPECT_EQ(elapsedText(microseconds(3512)), "0:00:00.003512");
  EXPECT_EQ(elapsedText(hours(12) + minutes(3) + seconds(4) + microseconds(5)), "12:03:04.000005");
  EXPECT_EQ(elapsedText(microseconds(0)), "0:00:00.000000");
}

}  // namespace
}  // namespace tovra::log
