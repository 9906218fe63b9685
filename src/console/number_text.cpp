#include "console/number_text.hpp"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/codec/number.hpp"

namespace tovra::ui {

std::optional<double> readDecimal(const QString& text) {
  static const QRegularExpression shape(
      QStringLiteral(R"(\A[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\z)"));
  const QString trimmed = text.trimmed();
  if (!shape.match(trimmed).hasMatch()) return std::nullopt;
  return number::readDecimal(trimmed.toStdString());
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
  std::string digits = text.trimmed().toStdString();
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

}  // namespace tovra::ui
