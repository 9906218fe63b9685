/*
 * Checks how a size in megabytes is read from text and from the environment, and that it is
 * returned in bytes. Text that is not a whole number from one up gives no value, which the
 * environment reader turns into its fallback and a warning.
 */
#include "engine/settings/size_setting.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/console_capture.hpp"

namespace tovra::settings {
namespace {

constexpr std::uint64_t kMB = 1024 * 1024;

TEST(MegabytesSetting, ReadsWholeMegabytesFromOneUp) {
  // 17592186044415 is 2^44 - 1, and times 2^20 it still fits in 64 bits. One more would make 2^64,
  // which wraps to 0, so it must be refused.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"1", kMB},
      {"128", 128 * kMB},
      {"0064", 64 * kMB},
      {"17592186044415", 17592186044415 * kMB},  // the most that fits in 64 bits of bytes
      {"17592186044416", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"0", std::nullopt},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"1.5", std::nullopt},
      {"12MB", std::nullopt},
  };
  for (const auto& [text, bytes] : cases)
    EXPECT_EQ(parseMegabytes(text), bytes) << '"' << text << '"';
}

TEST(MegabytesSetting, BadValueWarnsOnceByNameAndFallsBack) {
  constexpr const char* kName = "TOVRA_TEST_SIZE_MB";
  testing::ConsoleCapture console;
  unsetenv(kName);
  EXPECT_EQ(megabytesFromEnvironment(kName, 128), 128 * kMB);
  setenv(kName, "32", 1);
  EXPECT_EQ(megabytesFromEnvironment(kName, 128), 32 * kMB);
  EXPECT_TRUE(console.err().empty());

  setenv(kName, "lots-secret", 1);
  EXPECT_EQ(megabytesFromEnvironment(kName, 128), 128 * kMB);
  // Cleared before the ASSERT, which would leave the function early on failure.
  unsetenv(kName);
  ASSERT_EQ(console.err().size(), 1u);
  EXPECT_TRUE(console.err()[0].starts_with("WARNING - TOVRA_TEST_SIZE_MB ")) << console.err()[0];
  EXPECT_EQ(console.err()[0].find("lots-secret"), std::string::npos) << console.err()[0];
  EXPECT_TRUE(console.out().empty());
}

}  // namespace
}  // namespace tovra::settings
