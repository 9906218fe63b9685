/*
 * Runs one table of texts through the whole number reader, checking both the number it returns and
 * the exact console output. Digits from 1 to the setting's maximum are taken, leading zeros
 * included; anything else gives the fallback.
 */
#include "engine/settings/whole_number.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/console_capture.hpp"

namespace tovra::settings {
namespace {

TEST(WholeNumberSetting, TakesDigitsFromOneToTheMostElseWarnsAndFallsBack) {
  constexpr const char* kName = "TOVRA_TEST_COUNT";
  constexpr std::string_view kWarning = "WARNING - TOVRA_TEST_COUNT is not what it should be.";
  struct Case {
    const char* value;  // nullptr: unset
    bool emptyIsUnset;
    std::uint64_t number;
    bool warns;
  };
  // Empty text is the one input whose result depends on emptyIsUnset: both ways give 7, but only
  // false warns.
  const Case cases[] = {
      {nullptr, true, 7, false},   {nullptr, false, 7, false},
      {"", true, 7, false},        {"", false, 7, true},
      {"1", true, 1, false},       {"0042", true, 42, false},
      {"1000", true, 1000, false},  // the most
      {"1001", true, 7, true},     {"99999999999999999999", true, 7, true},
      {"0", true, 7, true},        {"-3", true, 7, true},
      {"+3", true, 7, true},       {" 3", true, 7, true},
      {"3 jobs", true, 7, true},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    // Windows has no empty variables: setting one removes it.
    if (c.value && !*c.value) continue;
#endif
    SCOPED_TRACE(c.value ? '"' + std::string(c.value) + '"' : "unset");
    c.value ? setenv(kName, c.value, 1) : unsetenv(kName);
    // Opened for each case, so a warning from an earlier case is not counted again.
    testing::ConsoleCapture console;
    const WholeNumberSetting setting{
        .name = kName, .fallback = 7, .most = 1000, .emptyIsUnset = c.emptyIsUnset};
    EXPECT_EQ(wholeNumberFromEnvironment(setting, kWarning), c.number);
    // Compares the whole list, so a second line or any added text, such as the value, would fail.
    EXPECT_EQ(console.err(), c.warns ? std::vector<std::string>{std::string(kWarning)}
                                     : std::vector<std::string>{});
    EXPECT_TRUE(console.out().empty());
  }
  unsetenv(kName);
}

}  // namespace
}  // namespace tovra::settings
