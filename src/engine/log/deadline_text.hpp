// How a time limit reads in messages.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tovra::log {

// `deadline` as messages write it: whole seconds as "<n> <seconds>", where `seconds` is the
// unit's spelling in that message ("s" or "seconds"), any other time as "<n> ms".
std::string deadlineText(std::chrono::milliseconds deadline, std::string_view seconds);

}  // namespace tovra::log
