#include "engine/codec/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tovra::number {
namespace {

using Limits = std::numeric_limits<double>;
constexpr std::nullopt_t kNone = std::nullopt;

TEST(NumberReader, DecimalsReadExactlyAndKeepWhatStrtodGivesAtTheEdges) {
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  const Case cases[] = {
      // The nearest double, whatever the process's decimal point.
      {"70.9", 70.9},
      {"+1.5", 1.5},
      {"-2", -2.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"2.5E-1", 0.25},
      {"1e+2", 100.0},
      {"0", 0.0},
      {"-0", -0.0},
      {"0.1000000000000000055511151231257827", 0.1},
      // The largest double, and past it: no number, however it is written.
      {"1.7976931348623157e308", Limits::max()},
      {"1.7976931348623159e308", kNone},
      {"1e400", kNone},
      {"-1e400", kNone},
      {"0.01e311", kNone},
      {std::string("1").append(320, '0').append("e-5"), kNone},
      {"1e99999999999999999999", kNone},
      // Below the smallest doubles: the nearest one, a subnormal or a zero of the text's sign.
      {"1e-310", 1e-310},
      {"4.9e-324", Limits::denorm_min()},
      {"2.4703282292062328e-324", Limits::denorm_min()},
      {"2.4703282292062327e-324", 0.0},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"100000e-330", 0.0},
      {"0.00001e-320", 0.0},
      {std::string("0.").append(330, '0').append("1e5"), 0.0},
      {"1e-99999999999999999999", 0.0},
      // Not a decimal number as a whole.
      {"", kNone},
      {"+", kNone},
      {".", kNone},
      {"e5", kNone},
      {"1e", kNone},
      {"1,5", kNone},
      {"1.5.2", kNone},
      {" 1", kNone},
      {"1 ", kNone},
      {"+-1", kNone},
      {"--1", kNone},
      {"0x10", kNone},
      {"inf", kNone},
      {"-Infinity", kNone},
      {"nan", kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = readDecimal(c.text);
    EXPECT_EQ(value, c.value);
    if (value && c.value) {
      EXPECT_EQ(std::signbit(*value), std::signbit(*c.value));
    }
  }
}

TEST(NumberReader, IntegersInABaseFitTheirType) {
  using Int = std::numeric_limits<std::int64_t>;
  struct Signed {
    const char* text;
    int base;
    std::optional<std::int64_t> value;
  };
  const Signed signedCases[] = {
      {"0", 10, 0},
      {"-0", 10, 0},
      {"+42", 10, 42},
      {"-42", 10, -42},
      {"0042", 10, 42},
      {"9223372036854775807", 10, Int::max()},
      {"-9223372036854775808", 10, Int::min()},
      {"9223372036854775808", 10, kNone},
      {"-9223372036854775809", 10, kNone},
      {"99999999999999999999", 10, kNone},
      {"1F90", 16, 8080},
      {"-1f90", 16, -8080},
      {"-8000000000000000", 16, Int::min()},
      {"8000000000000000", 16, kNone},
      {"101", 2, 5},
      {"2", 2, kNone},
      {"z", 36, 35},
      {"", 10, kNone},
      {"-", 10, kNone},
      {"+-1", 10, kNone},
      {"--1", 10, kNone},
      {" 1", 10, kNone},
      {"1 ", 10, kNone},
      {"1.0", 10, kNone},
      {"1e3", 10, kNone},
      {"0x10", 16, kNone},
  };
  for (const auto& c : signedCases)
    EXPECT_EQ(readInteger(c.text, c.base), c.value) << c.text << " in base " << c.base;

  struct Unsigned {
    const char* text;
    int base;
    std::optional<std::uint64_t> value;
  };
  const Unsigned unsignedCases[] = {
      {"18446744073709551615", 10, std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", 10, kNone},
      {"ffffffffffffffff", 16, std::numeric_limits<std::uint64_t>::max()},
      {"0042", 10, 42},
      {"777", 8, 511},
      {"8", 8, kNone},
      {"+1", 10, kNone},
      {"-1", 10, kNone},
      {"", 10, kNone},
      {" 1", 10, kNone},
  };
  for (const auto& c : unsignedCases)
    EXPECT_EQ(readUnsigned(c.text, c.base), c.value) << c.text << " in base " << c.base;
}

}  // namespace
}  // namespace tovra::number
