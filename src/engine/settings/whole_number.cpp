/*
 * Parses positive decimal numbers strictly and reads them from environment variables, replacing a
 * refused value with the fallback after a warning.
 */
#include "engine/settings/whole_number.hpp"

#include <charconv>
#include <cstdlib>

#include "engine/log/console.hpp"

namespace tovra::settings {

std::optional<std::uint64_t> parseWholeNumber(std::string_view text, std::uint64_t most) {
  std::uint64_t number = 0;
  const char* end = text.data() + text.size();
  // An unsigned number takes no sign; leading blanks and anything after the digits stop it.
  const auto [stop, ec] = std::from_chars(text.data(), end, number);
  // Empty text and numbers beyond 64 bits set ec; "12x" stops before the end. Leading zeros pass,
  // so "007" is 7.
  if (ec != std::errc() || stop != end || number == 0 || number > most) return std::nullopt;
  return number;
}

std::uint64_t wholeNumberFromEnvironment(const WholeNumberSetting& setting,
                                         std::string_view warning) {
  const char* value = std::getenv(setting.name);
  // Tested before parsing, which refuses empty text and would lead to the warning.
  if (value == nullptr || (*value == '\0' && setting.emptyIsUnset)) return setting.fallback;
  if (auto number = parseWholeNumber(value, setting.most)) return *number;
  console::errorLine(warning);
  return setting.fallback;
}

}  // namespace tovra::settings
