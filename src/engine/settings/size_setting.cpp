/*
 * Converts megabyte counts, from text or from an environment variable, into bytes. Both paths
 * leave the parsing to the whole number functions and pass them the same upper bound, so a parsed
 * count can be multiplied without overflow.
 */
#include "engine/settings/size_setting.hpp"

#include <limits>
#include <string>

#include "engine/settings/whole_number.hpp"

namespace tovra::settings {
namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;
// The most megabytes whose bytes fit in 64 bits.
constexpr std::uint64_t kMostMegabytes = std::numeric_limits<std::uint64_t>::max() / kMegabyte;

}  // namespace

std::optional<std::uint64_t> parseMegabytes(std::string_view text) {
  // The bound works out to 2^44 - 1; one more megabyte would wrap the product to 0. "5" gives
  // 5242880.
  const auto megabytes = parseWholeNumber(text, kMostMegabytes);
  if (!megabytes) return std::nullopt;
  return *megabytes * kMegabyte;
}

std::uint64_t megabytesFromEnvironment(const char* name, std::uint64_t defaultMegabytes) {
  const auto megabytes = wholeNumberFromEnvironment(
      {.name = name, .fallback = defaultMegabytes, .most = kMostMegabytes},
      std::string("WARNING - ") + name +
          " is not a whole number of megabytes from 1 up: using the default of " +
          std::to_string(defaultMegabytes) + " MB.");
  // The default comes back without a check against the bound, so callers must keep it within range
  // themselves.
  return megabytes * kMegabyte;
}

}  // namespace tovra::settings
