#include "engine/http/log_format.hpp"

#include <fmt/format.h>

#include <charconv>

#include "engine/log/console.hpp"
#include "engine/log/time_text.hpp"

namespace tovra::http {

std::string requestLogLine(std::chrono::system_clock::time_point start,
                           std::chrono::microseconds elapsed, std::string_view method,
                           unsigned status, std::string_view pathAndQuery) {
  // One allocation for the whole line: a log line is written for every request.
  std::string line;
  line.reserve(64 + method.size() + pathAndQuery.size());
  log::appendLocalTime(line, start, 'T');
  line.push_back(' ');
  const std::size_t tookAt = line.size();
  log::appendElapsed(line, elapsed);
  if (const std::size_t took = line.size() - tookAt; took < 15) line.insert(tookAt, 15 - took, ' ');
  line.push_back(' ');
  line += method;
  if (method.size() < 7) line.append(7 - method.size(), ' ');
  line += " [";
  char digits[12];
  line.append(digits, std::to_chars(digits, digits + sizeof digits, status).ptr);
  line += "] ";
  line += pathAndQuery;
  return line;
}

std::string requestErrorEntry(std::chrono::system_clock::time_point start,
                              std::chrono::microseconds elapsed, std::string_view method,
                              std::string_view pathAndQuery, std::string_view failure) {
  return fmt::format("[ERROR] {}\t{}\t{}\t{}\n{}\n{}", log::localTimeText(start, ' '),
                     log::elapsedText(elapsed), log::escapeControls(method),
                     log::escapeControls(pathAndQuery), log::escapeControls(failure),
                     "(no stack trace)");
}

}  // namespace tovra::http
