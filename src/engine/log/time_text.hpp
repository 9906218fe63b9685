// How times read in log lines and entries.
#pragma once

#include <chrono>
#include <string>

namespace tovra::log {

// Local time as "2026-12-15T09:05:03.120" (separator 'T') or "2026-12-15 09:05:03.120"
// (separator ' '); three more digits follow when the microseconds are not zero.
std::string localTimeText(std::chrono::system_clock::time_point time, char separator);
// Appends the same to `text`, for lines that are built in one piece.
void appendLocalTime(std::string& text, std::chrono::system_clock::time_point time, char separator);

// Elapsed time as "0:00:00.003512": hours, two-digit minutes and seconds, six-digit microseconds.
std::string elapsedText(std::chrono::microseconds elapsed);
void appendElapsed(std::string& text, std::chrono::microseconds elapsed);

}  // namespace tovra::log
