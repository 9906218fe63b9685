/*
 * Puts service output on stdout and stderr, or on the sinks that redirect() installs. One mutex
 * guards both the sink pair and the writing, so lines from several threads don't mix. Only line()
 * escapes control characters; entry() and errorLine() pass their text on as it is, so an entry may
 * span several lines. A sink runs while the mutex is held and must not call back into these
 * functions.
 */
#include "engine/core/console.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

namespace tovra::console {
namespace {

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

Sinks& sinks() {
  static Sinks s;
  return s;
}

void writeTo(std::FILE* stream, const Sink& sink, std::string_view text) {
  if (sink) {
    sink(text);
    return;
  }
  // Text and line break go out in one write; a sink gets the text without the break.
  std::string buffer;
  buffer.reserve(text.size() + 1);
  buffer.append(text);
  buffer.push_back('\n');
  std::fwrite(buffer.data(), 1, buffer.size(), stream);
  std::fflush(stream);
}

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

}  // namespace

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!isControl(c)) {
      out.push_back(ch);
      continue;
    }
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        // The high four bits come first: 0x1b gives 1 and 11, so "\x1b".
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
      }
    }
  }
  return out;
}

void line(std::string_view text) {
  const bool clean = std::none_of(text.begin(), text.end(),
                                  [](char c) { return isControl(static_cast<unsigned char>(c)); });
  const std::string escaped = clean ? std::string() : escapeControls(text);
  std::lock_guard lock(sinkMutex());
  writeTo(stdout, sinks().out, clean ? text : std::string_view(escaped));
}

void entry(std::string_view entry) {
  std::lock_guard lock(sinkMutex());
  writeTo(stdout, sinks().out, entry);
}

void errorLine(std::string_view text) {
  std::lock_guard lock(sinkMutex());
  writeTo(stderr, sinks().err, text);
}

Sinks redirect(Sinks next) {
  std::lock_guard lock(sinkMutex());
  Sinks previous = std::move(sinks());
  sinks() = std::move(next);
  return previous;
}

}  // namespace tovra::console
