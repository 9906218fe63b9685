#include "engine/operator/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "engine/operator/text_form.hpp"

namespace tovra::operator_ {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Where the run of digits that starts at `at` ends.
std::size_t skipDigits(std::string_view text, std::size_t at) {
  while (at < text.size() && isDigit(text[at]))
    ++at;
  return at;
}

// True when `text` is [+-]?(digits[.digits?] | .digits)([eE][+-]?digits)?, all of it.
bool isDecimalShape(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::size_t whole = skipDigits(text, at);
  std::size_t end = whole;
  if (end < text.size() && text[end] == '.') end = skipDigits(text, end + 1);
  // Digits before the point, or after it.
  if (whole == at && end <= whole + 1) return false;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    end = skipDigits(text, exponent);
    if (end == exponent) return false;
  }
  return end == text.size();
}

// The decimal exponent of the first significant digit of a text of decimal shape (1 for "12",
// -3 for "0.001e0"), for telling an overflow from an underflow. Saturates far beyond any double.
long long magnitudeOf(std::string_view text) {
  constexpr long long kFar = 1'000'000'000;
  const std::size_t mantissaEnd = std::min(text.find_first_of("eE"), text.size());
  const std::size_t wholeEnd = std::min(text.find('.'), mantissaEnd);
  long long position = 0;
  bool found = false;
  for (std::size_t i = 0; i < mantissaEnd && !found; ++i) {
    if (!isDigit(text[i]) || text[i] == '0') continue;
    position = i < wholeEnd ? static_cast<long long>(wholeEnd - i) - 1
                            : -static_cast<long long>(i - wholeEnd);
    found = true;
  }
  if (!found) return 0;
  long long exponent = 0;
  std::size_t digit = mantissaEnd + 1;
  const bool negative = digit < text.size() && text[digit] == '-';
  if (digit < text.size() && (text[digit] == '+' || text[digit] == '-')) ++digit;
  for (; digit < text.size() && exponent < kFar; ++digit)
    exponent = exponent * 10 + (text[digit] - '0');
  return position + (negative ? -exponent : exponent);
}

}  // namespace

std::optional<double> readDecimal(std::string_view text) {
  std::string_view number = trimmed(text);
  if (!isDecimalShape(number)) return std::nullopt;
  // from_chars takes no plus sign.
  const bool plus = number.front() == '+';
  if (plus) number.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large for a double is no number; too small reads as zero of its sign.
    if (magnitudeOf(number) >= 0) return std::nullopt;
    return number.front() == '-' ? -0.0 : 0.0;
  }
  if (error != std::errc{} || end != number.data() + number.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string writeDecimal(double value) {
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Plain digits for everyday sizes, an exponent for the very large and the very small.
  const auto format = (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21))
                          ? std::chars_format::fixed
                          : std::chars_format::scientific;
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  std::string result(buffer, written.ptr);
  if (std::isfinite(value) && result.find_first_of(".e") == std::string::npos) result += ".0";
  return result;
}

std::optional<std::int64_t> readInteger(std::string_view text) {
  std::string_view digits = trimmed(text);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    base = 16;
    digits.remove_prefix(2);
  }
  if (digits.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  if (negative) return static_cast<std::int64_t>(0 - magnitude);
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace tovra::operator_
