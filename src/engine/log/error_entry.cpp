#include "engine/log/error_entry.hpp"

#include "engine/log/console.hpp"
#include "engine/log/time_text.hpp"

namespace tovra::log {

std::string errorEntry(std::chrono::system_clock::time_point now,
                       std::initializer_list<std::string_view> lines) {
  std::string entry = "ERROR - " + localTimeText(now, ' ');
  for (const auto line : lines) {
    entry.push_back('\n');
    entry += escapeControls(line);
  }
  return entry;
}

}  // namespace tovra::log
