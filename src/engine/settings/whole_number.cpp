#include "engine/settings/whole_number.hpp"

#include <cstdlib>

#include "engine/codec/number.hpp"
#include "engine/log/console.hpp"

namespace tovra::settings {

std::optional<std::uint64_t> parseWholeNumber(std::string_view text, std::uint64_t most) {
  // The reader takes digits only: no sign, no blanks, nothing after them.
  const auto value = number::readUnsigned(text);
  if (!value || *value == 0 || *value > most) return std::nullopt;
  return value;
}

std::uint64_t wholeNumberFromEnvironment(const WholeNumberSetting& setting,
                                         std::string_view warning) {
  const char* value = std::getenv(setting.name);
  if (value == nullptr || (*value == '\0' && setting.emptyIsUnset)) return setting.fallback;
  if (auto number = parseWholeNumber(value, setting.most)) return *number;
  log::errorLine(warning);
  return setting.fallback;
}

}  // namespace tovra::settings
