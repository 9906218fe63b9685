#include "engine/http/log_format.hpp"

#include <fmt/format.h>

#include <charconv>

#include "engine/log/console.hpp"
#include "engine/log/time_text.hpp"

namespace tovra::http {
namespace {

// One character of a query as written: a percent escape, or a byte as it stands.
struct QueryUnit {
  char decoded;
  std::size_t size;
  bool escaped;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

QueryUnit unitAt(std::string_view query, std::size_t at) {
  if (query[at] == '%' && at + 2 < query.size()) {
    const int high = hexValue(query[at + 1]);
    const int low = hexValue(query[at + 2]);
    if (high >= 0 && low >= 0) return {static_cast<char>(high * 16 + low), 3, true};
  }
  return {query[at], 1, false};
}

// Where the authority that starts at `at` ends: at the path, query or fragment of its URL, at
// the end of the query parameter (a "&" as written) or of the text. `userInfoEnd` is the start
// of its last "@", or npos.
std::size_t authorityEnd(std::string_view query, std::size_t at, std::size_t& userInfoEnd) {
  userInfoEnd = std::string_view::npos;
  while (at < query.size()) {
    const QueryUnit unit = unitAt(query, at);
    if (!unit.escaped && unit.decoded == '&') break;
    if (unit.decoded == '/' || unit.decoded == '\\' || unit.decoded == '?' || unit.decoded == '#')
      break;
    if (unit.decoded == '@') userInfoEnd = at;
    at += unit.size;
  }
  return at;
}

// `query` with the user info of every URL in it ("scheme://user:password@host", written as it
// stands or percent-encoded) replaced by "***".
void appendWithoutUserInfo(std::string& out, std::string_view query) {
  std::size_t copied = 0;
  std::size_t at = 0;
  while (at < query.size()) {
    const QueryUnit colon = unitAt(query, at);
    std::size_t next = at + colon.size;
    if (colon.decoded == ':' && next < query.size()) {
      const QueryUnit slash1 = unitAt(query, next);
      const std::size_t second = next + slash1.size;
      if (slash1.decoded == '/' && second < query.size()) {
        const QueryUnit slash2 = unitAt(query, second);
        if (slash2.decoded == '/') {
          const std::size_t authority = second + slash2.size;
          std::size_t userInfoEnd;
          const std::size_t end = authorityEnd(query, authority, userInfoEnd);
          if (userInfoEnd != std::string_view::npos) {
            out.append(query.substr(copied, authority - copied));
            out += "***";
            copied = userInfoEnd;
          }
          next = end;
        }
      }
    }
    at = next;
  }
  out.append(query.substr(copied));
}

}  // namespace

void appendLoggedTarget(std::string& out, std::string_view pathAndQuery) {
  const std::size_t start = out.size();
  const auto mark = pathAndQuery.find('?');
  if (mark == std::string_view::npos) {
    out.append(pathAndQuery.substr(0, loggedTargetBytes + 1));
  } else {
    out.append(pathAndQuery.substr(0, mark + 1));
    appendWithoutUserInfo(out, pathAndQuery.substr(mark + 1));
  }
  if (out.size() - start <= loggedTargetBytes) return;
  // Cut before a character, never inside one.
  std::size_t cut = start + loggedTargetBytes;
  for (int back = 0;
       back < 3 && cut > start && (static_cast<unsigned char>(out[cut]) & 0xc0) == 0x80; ++back)
    --cut;
  out.resize(cut);
  out += "\u2026";  // …
}

std::string loggedTarget(std::string_view pathAndQuery) {
  std::string out;
  out.reserve(std::min(pathAndQuery.size(), loggedTargetBytes + 1));
  appendLoggedTarget(out, pathAndQuery);
  return out;
}

void appendRequestLogLine(std::string& line, std::chrono::system_clock::time_point start,
                          std::chrono::microseconds elapsed, std::string_view method,
                          unsigned status, std::string_view pathAndQuery) {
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
  appendLoggedTarget(line, pathAndQuery);
}

std::string requestLogLine(std::chrono::system_clock::time_point start,
                           std::chrono::microseconds elapsed, std::string_view method,
                           unsigned status, std::string_view pathAndQuery) {
  std::string line;
  line.reserve(64 + method.size() + std::min(pathAndQuery.size(), loggedTargetBytes + 3));
  appendRequestLogLine(line, start, elapsed, method, status, pathAndQuery);
  return line;
}

std::string requestErrorEntry(std::chrono::system_clock::time_point start,
                              std::chrono::microseconds elapsed, std::string_view method,
                              std::string_view pathAndQuery, std::string_view failure) {
  return fmt::format("[ERROR] {}\t{}\t{}\t{}\n{}\n{}", log::localTimeText(start, ' '),
                     log::elapsedText(elapsed), log::escapeControls(method),
                     log::escapeControls(loggedTarget(pathAndQuery)), log::escapeControls(failure),
                     "(no stack trace)");
}

}  // namespace tovra::http
