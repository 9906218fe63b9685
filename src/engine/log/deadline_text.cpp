#include "engine/log/deadline_text.hpp"

namespace tovra::log {

std::string deadlineText(std::chrono::milliseconds deadline, std::string_view seconds) {
  if (deadline.count() % 1000 == 0)
    return std::to_string(deadline.count() / 1000) + " " + std::string(seconds);
  return std::to_string(deadline.count()) + " ms";
}

}  // namespace tovra::log
