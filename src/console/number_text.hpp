// How the console's number fields read and write their texts.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace tovra::ui {

// A decimal number: white space around it ignored, an optional sign, digits with an optional
// point and fraction (or a point and digits), an optional exponent. Texts that name infinity or
// not-a-number, and numbers too large for a double, are no number.
std::optional<double> readDecimal(const QString& text);

// The shortest text that reads back as `value`; a whole number keeps one decimal ("210.0").
QString writeDecimal(double value);

// An integer: white space around it ignored, an optional sign, then decimal digits or 0x and
// hexadecimal digits; it must fit a signed 64-bit integer.
std::optional<std::int64_t> readInteger(const QString& text);

}  // namespace tovra::ui
