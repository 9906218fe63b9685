// Size limits set in the environment as a whole number of megabytes (1 MB = 1,048,576 bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovra::settings {

// The bytes that `text` names: a whole number of megabytes from 1 up, digits only. Nothing when
// the text is anything else or too large to count in bytes.
std::optional<std::uint64_t> parseMegabytes(std::string_view text);

// The limit that the variable `name` sets, in bytes. When it is unset or empty, `defaultMegabytes`;
// when it holds anything parseMegabytes refuses, one "WARNING - " line on standard error naming the
// variable (never its value), then `defaultMegabytes`.
std::uint64_t megabytesFromEnvironment(const char* name, std::uint64_t defaultMegabytes);

}  // namespace tovra::settings
