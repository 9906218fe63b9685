// How the operator's views read values from the printing host and texts from the operator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/printing/channel_value.hpp"

namespace tovra::operator_ {

// A value's text form: text as it is, integers in decimal, reals in their shortest form ("101.6",
// "210", "1e+21"), booleans as "true" or "false", bytes as text; lists and maps have the empty
// text form. Nothing for a missing or absent value.
std::optional<std::string> textOf(const printing::ChannelValue* value);

// The text form of the record's `key`.
std::optional<std::string> textOf(const printing::ChannelMap& record, std::string_view key);

// `text` (UTF-8) without the white space around it: the ASCII blanks and line breaks, U+0085, and
// the Unicode space, line and paragraph separators (U+00A0, U+2000 to U+200A, U+3000, ...).
std::string_view trimmed(std::string_view text);

}  // namespace tovra::operator_
