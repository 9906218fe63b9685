// What the process writes to one of its standard streams, captured at the file descriptor: every
// writer counts (the console's lines, a library's own messages, a test framework's reports), and
// the code that writes needs no hook for it.
#pragma once

#include <cstdio>
#include <string>

namespace tovra::devkit {

class OutputCapture {
 public:
  // Sends `fd` (STDOUT_FILENO or STDERR_FILENO, written through `stream`) to a temporary file
  // until the capture ends. Throws std::system_error when the file cannot be made.
  OutputCapture(int fd, std::FILE* stream);
  // Puts the real stream back and passes on to it everything captured since the last clear(), so
  // that nothing written meanwhile is lost.
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Everything written since the capture began or was last cleared.
  std::string text() const;
  // Forgets what was written so far.
  void clear();

 private:
  int fd_;
  std::FILE* stream_;
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace tovra::devkit
