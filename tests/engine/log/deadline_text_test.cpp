/*
 * Runs a table of deadlines through the wording function: whole seconds come out in the unit the
 * caller passes, so 15000 ms is "15 s", while 1500 ms stays "1500 ms" rather than being rounded.
 */
#include "engine/log/deadline_text.hpp"

#include <gtest/gtest.h>

namespace tovra {
namespace {

TEST(DeadlineText, WholeSecondsInTheMessagesUnitOtherTimesInMilliseconds) {
  using std::chrono::milliseconds;
  const struct {
    milliseconds deadline;
    std::string_view seconds;
    std::string text;
  } cases[] = {
      {milliseconds(30000), "seconds", "30 seconds"},
      {milliseconds(15000), "s", "15 s"},
      {milliseconds(1500), "s", "1500 ms"},
      {milliseconds(300), "seconds", "300 ms"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(log::deadlineText(c.deadline, c.seconds), c.text) << c.deadline.count();
}

}  // namespace
}  // namespace tovra
