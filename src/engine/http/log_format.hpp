// Text forms of the request log line and the error entries.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tovra::http {

// Local time as "2026-12-15T09:05:03.120" (separator 'T') or "2026-12-15 09:05:03.120"
// (separator ' '); three more digits follow when the microseconds are not zero.
std::string localTimeText(std::chrono::system_clock::time_point time, char separator);

// Elapsed time as "0:00:00.003512": hours, two-digit minutes and seconds, six-digit microseconds.
std::string elapsedText(std::chrono::microseconds elapsed);

// One request log line: start time, elapsed time padded to 15, method padded to 7, the status in
// brackets, then the path and query.
std::string requestLogLine(std::chrono::system_clock::time_point start,
                           std::chrono::microseconds elapsed, std::string_view method,
                           unsigned status, std::string_view pathAndQuery);

// The request logger's entry for a failure that escaped the inner layers. Its three lines are
// fixed; control characters of the request's text and the failure's are escaped.
std::string requestErrorEntry(std::chrono::system_clock::time_point start,
                              std::chrono::microseconds elapsed, std::string_view method,
                              std::string_view pathAndQuery, std::string_view failure);

// The HTTP layer's error entry: "ERROR - " and the local time, then each of `lines` on a line of
// its own, with its control characters escaped.
std::string errorEntry(std::chrono::system_clock::time_point now,
                       std::initializer_list<std::string_view> lines);

}  // namespace tovra::http
