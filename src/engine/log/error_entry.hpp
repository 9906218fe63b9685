// The error entry, written on standard error by the HTTP layer and the service loop.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tovra::log {

// "ERROR - " and the local time, then each of `lines` on a line of its own, with its control
// characters escaped.
std::string errorEntry(std::chrono::system_clock::time_point now,
                       std::initializer_list<std::string_view> lines);

}  // namespace tovra::log
