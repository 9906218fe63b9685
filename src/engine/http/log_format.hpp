// Text forms of the request logger: the request log line and the entry for a failure.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tovra::http {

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

}  // namespace tovra::http
