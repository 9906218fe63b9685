// Numbers read from text the same way whatever the process's locale: a point is always the
// decimal point. Each caller checks the text against its own grammar first (blanks around it,
// which signs and prefixes it takes) and hands over only the number itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovra::number {

// A decimal number: an optional sign, digits with an optional point and fraction (or a point and
// digits), an optional exponent; nothing before or after it. One too large for a double is no
// number; one too small for it reads as the nearest double, down to a zero of its sign.
std::optional<double> readDecimal(std::string_view text);

// An integer: an optional sign, then digits in `base` (2 to 36, letters in either case); nothing
// before or after them. One that does not fit a signed 64-bit integer is no number.
std::optional<std::int64_t> readInteger(std::string_view text, int base = 10);

// Digits in `base` only, no sign. A number that does not fit 64 bits is no number.
std::optional<std::uint64_t> readUnsigned(std::string_view text, int base = 10);

}  // namespace tovra::number
