#include "engine/codec/number.hpp"

#include <charconv>
#include <limits>

namespace tovra::number {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether an unsigned decimal text that from_chars found out of range lies below one (an
// underflow) rather than above it (an overflow): whether the power of ten of its first
// significant digit is negative. Such texts are far from one either way.
bool liesBelowOne(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);

  // The power of the first significant digit before the exponent applies; out of range means
  // that there is one.
  long long power = 0;
  if (const std::size_t first = whole.find_first_not_of('0'); first != std::string_view::npos)
    power = static_cast<long long>(whole.size() - first) - 1;
  else
    power = -static_cast<long long>(fraction.find_first_not_of('0')) - 1;
  if (e == std::string_view::npos) return power < 0;

  std::string_view exponent = text.substr(e + 1);
  const bool negative = exponent.starts_with('-');
  if (exponent.starts_with('+') || negative) exponent.remove_prefix(1);
  long long magnitude = 0;
  const auto [end, error] =
      std::from_chars(exponent.data(), exponent.data() + exponent.size(), magnitude);
  // An exponent beyond 64 bits outweighs any number of digits.
  if (error == std::errc::result_out_of_range) return negative;
  return negative ? power < magnitude : power < -magnitude;
}

}  // namespace

std::optional<double> readDecimal(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  // from_chars would also read "inf", "nan" and a sign of its own.
  if (text.empty() || !(isDigit(text.front()) || text.front() == '.')) return std::nullopt;

  double value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (stop != end) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    if (!liesBelowOne(text)) return std::nullopt;
    // Closer to zero than to the smallest subnormal double, so zero is the nearest double; the
    // library reports it as out of range and leaves the value as it was.
    value = 0;
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::int64_t> readInteger(std::string_view text, int base) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  // The magnitude as an unsigned number, which also refuses a second sign.
  const auto magnitude = readUnsigned(text, base);
  constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!magnitude || *magnitude > kMost + (negative ? 1 : 0)) return std::nullopt;
  return negative ? static_cast<std::int64_t>(0 - *magnitude)
                  : static_cast<std::int64_t>(*magnitude);
}

std::optional<std::uint64_t> readUnsigned(std::string_view text, int base) {
  std::uint64_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace tovra::number
