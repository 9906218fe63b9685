#include "console/number_text.hpp"

#include <locale.h>

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace tovra::ui {
namespace {

// strtod in the "C" locale: the application's locale (set by Qt from the environment) may use
// another decimal point. Unlike from_chars, it reads an underflow as the nearest small value.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

}  // namespace

std::optional<double> readDecimal(const QString& text) {
  static const QRegularExpression shape(
      QStringLiteral(R"(\A[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\z)"));
  const QString trimmed = text.trimmed();
  if (!shape.match(trimmed).hasMatch()) return std::nullopt;
  const std::string ascii = trimmed.toStdString();
  const double value = strtod_l(ascii.c_str(), nullptr, cLocale());
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

QString writeDecimal(double value) {
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Plain digits for everyday sizes, an exponent for the very large and the very small.
  const auto format = (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21))
                          ? std::chars_format::fixed
                          : std::chars_format::scientific;
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  QString result = QString::fromLatin1(buffer, written.ptr - buffer);
  if (std::isfinite(value) && !result.contains(u'.') && !result.contains(u'e'))
    result += QStringLiteral(".0");
  return result;
}

std::optional<std::int64_t> readInteger(const QString& text) {
  const std::string trimmed = text.trimmed().toStdString();
  std::string_view digits = trimmed;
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

}  // namespace tovra::ui
