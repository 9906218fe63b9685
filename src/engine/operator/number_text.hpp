// How the operator's number fields read and write their texts, in every locale alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::operator_ {

// A decimal number: white space around it ignored, an optional sign, digits with an optional
// point and fraction (or a point and digits), an optional exponent. Texts that name infinity or
// not-a-number, and numbers too large for a double, are no number; one too small for a double
// reads as the nearest (zero, or the smallest double).
std::optional<double> readDecimal(std::string_view text);

// The shortest text that reads back as `value`; a whole number keeps one decimal ("210.0").
std::string writeDecimal(double value);

// An integer: white space around it ignored, an optional sign, then decimal digits or 0x and
// hexadecimal digits; it must fit a signed 64-bit integer.
std::optional<std::int64_t> readInteger(std::string_view text);

}  // namespace tovra::operator_
