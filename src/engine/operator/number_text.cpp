#include "engine/operator/number_text.hpp"

#include <charconv>
#include <cmath>

#include "engine/codec/number.hpp"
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

}  // namespace

std::optional<double> readDecimal(std::string_view text) {
  const std::string_view number = trimmed(text);
  if (!isDecimalShape(number)) return std::nullopt;
  return number::readDecimal(number);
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
  std::string digits(trimmed(text));
  // An optional sign, then decimal digits or 0x and hexadecimal digits; no sign after the 0x.
  const std::size_t start = digits.starts_with('+') || digits.starts_with('-') ? 1 : 0;
  int base = 10;
  if (digits.compare(start, 2, "0x") == 0 || digits.compare(start, 2, "0X") == 0) {
    base = 16;
    digits.erase(start, 2);
  }
  if (digits.size() > start && (digits[start] == '+' || digits[start] == '-')) return std::nullopt;
  return number::readInteger(digits, base);
}

}  // namespace tovra::operator_
