#include "engine/settings/size_setting.hpp"

#include <cstdlib>
#include <limits>
#include <string>

#include "engine/log/console.hpp"

namespace tovra::settings {
namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;

}  // namespace

std::optional<std::uint64_t> parseMegabytes(std::string_view text) {
  if (text.empty()) return std::nullopt;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max() / kMegabyte;
  std::uint64_t megabytes = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    megabytes = megabytes * 10 + static_cast<std::uint64_t>(c - '0');
    if (megabytes > kMost) return std::nullopt;
  }
  if (megabytes == 0) return std::nullopt;
  return megabytes * kMegabyte;
}

std::uint64_t megabytesFromEnvironment(const char* name, std::uint64_t defaultMegabytes) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return defaultMegabytes * kMegabyte;
  if (auto bytes = parseMegabytes(value)) return *bytes;
  console::errorLine(std::string("WARNING - ") + name +
                     " is not a whole number of megabytes from 1 up: using the default of " +
                     std::to_string(defaultMegabytes) + " MB.");
  return defaultMegabytes * kMegabyte;
}

}  // namespace tovra::settings
