#include "engine/core/console.hpp"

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
  std::string buffer;
  buffer.reserve(text.size() + 1);
  buffer.append(text);
  buffer.push_back('\n');
  std::fwrite(buffer.data(), 1, buffer.size(), stream);
  std::fflush(stream);
}

}  // namespace

void line(std::string_view text) {
  std::lock_guard lock(sinkMutex());
  writeTo(stdout, sinks().out, text);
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
