// Console lines of the service: one line per call, flushed at once so that pipes and log
// collectors see them as they happen.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tovra::log {

// `text` with its control characters written out (`\n`, `\r`, `\t`, and `\xNN` for the
// others and DEL; `\uNNNN` for the C1 controls, the marks and overrides of text direction and
// the line and paragraph separators of Unicode), so that text from outside cannot start a line of
// its own in a log, nor drive a terminal or turn the rest of a line around. Bytes that are not
// UTF-8 stay as they are.
std::string escapeControls(std::string_view text);

// Writes `text` as one line (its control characters escaped) and a line break to standard output.
void line(std::string_view text);

// Writes `entry`, whose line breaks are its own layout, and a line break to standard output. Text
// from outside in it must have been passed through escapeControls().
void entry(std::string_view entry);

// Writes `entry` and a line break to standard error; as entry(), its line breaks are its own.
void errorLine(std::string_view entry);

// Gathers the lines that the calling thread writes to the real streams from now on: they are
// written together, one write per stream, by a task that `post` queues behind the work already
// waiting on the thread's event loop, so that every line has reached its stream before the loop
// waits for more work. Lines of other threads are written at once, after the gathered ones.
// A task that is dropped unrun (the loop is gone) writes the lines all the same and ends the
// gathering.
using Poster = std::function<void(std::function<void()> task)>;
void gatherOnThisThread(Poster post);

// Writes the gathered lines now and stops gathering.
void stopGathering();

}  // namespace tovra::log
