// Whole numbers set in the environment: digits only, from 1 up to a largest value. Every numeric
// setting of the service is read here; each keeps its own default and warning text.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace tovra::settings {

// The number `text` holds when it is digits only (no sign, no blanks) and from 1 to `most`;
// nothing otherwise.
std::optional<std::uint64_t> parseWholeNumber(std::string_view text, std::uint64_t most);

struct WholeNumberSetting {
  // The environment variable.
  const char* name;
  // The setting when the variable is unset or holds anything else.
  std::uint64_t fallback;
  // The largest number taken.
  std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // Whether an empty variable counts as unset; otherwise it is refused like any other text.
  bool emptyIsUnset = true;
};

// The number that the setting's variable holds. When it is unset, the fallback; when it holds
// anything parseWholeNumber refuses, `warning` as one line on standard error, then the fallback.
// The warning names the variable, never its value.
std::uint64_t wholeNumberFromEnvironment(const WholeNumberSetting& setting,
                                         std::string_view warning);

}  // namespace tovra::settings
