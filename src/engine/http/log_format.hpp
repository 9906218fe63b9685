// Text forms of the request logger: the request log line and the entry for a failure.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace tovra::http {

// The longest target a log writes, in bytes; a longer one is cut there and ends in "…".
inline constexpr std::size_t loggedTargetBytes = 2048;

// A request's path and query as logs write it: the user info of every URL inside the query
// ("http://user:password@host", percent-encoded or not) written as "***", everything else as it
// came, cut to loggedTargetBytes.
std::string loggedTarget(std::string_view pathAndQuery);

// Appends loggedTarget(pathAndQuery) to `out`.
void appendLoggedTarget(std::string& out, std::string_view pathAndQuery);

// One request log line: start time, elapsed time padded to 15, method padded to 7, the status in
// brackets, then the path and query as loggedTarget() writes them.
std::string requestLogLine(std::chrono::system_clock::time_point start,
                           std::chrono::microseconds elapsed, std::string_view method,
                           unsigned status, std::string_view pathAndQuery);
// Appends that line to `line`.
void appendRequestLogLine(std::string& line, std::chrono::system_clock::time_point start,
                          std::chrono::microseconds elapsed, std::string_view method,
                          unsigned status, std::string_view pathAndQuery);

// The request logger's entry for a failure that escaped the inner layers. Its three lines are
// fixed; control characters of the request's text and the failure's are escaped.
std::string requestErrorEntry(std::chrono::system_clock::time_point start,
                              std::chrono::microseconds elapsed, std::string_view method,
                              std::string_view pathAndQuery, std::string_view failure);

}  // namespace tovra::http
