// Console lines of the service: one line per call, flushed at once so that pipes and log
// collectors see them as they happen. Tests may redirect both streams.
#pragma once

#include <functional>
#include <string_view>

namespace tovra::console {

using Sink = std::function<void(std::string_view)>;

// Writes `text` and a line break to standard output.
void line(std::string_view text);

// Writes `text` and a line break to standard error.
void errorLine(std::string_view text);

// Replaces the destinations of line() and errorLine(); an empty sink restores the real stream.
// Returns the previous pair so that a test can put it back.
struct Sinks {
  Sink out;
  Sink err;
};
Sinks redirect(Sinks sinks);

}  // namespace tovra::console
