// Captures the console lines written while it lives: standard output and standard error are
// captured at their file descriptors (see devkit::OutputCapture), and passed on to the real streams
// when the capture ends. A console entry that holds line breaks of its own reads back as one line
// for each; outText() and errText() give the text as written.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "devkit/output_capture.hpp"

namespace tovra::testing {

class ConsoleCapture {
 public:
  ConsoleCapture() = default;
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // The lines written so far, without their line breaks.
  std::vector<std::string> out() const { return lines(outText()); }
  std::vector<std::string> err() const { return lines(errText()); }

  std::string outText() const { return out_.text(); }
  std::string errText() const { return err_.text(); }

 private:
  static std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
      const auto end = text.find('\n');
      lines.emplace_back(text.substr(0, end));
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
  }

  devkit::OutputCapture out_{STDOUT_FILENO, stdout};
  devkit::OutputCapture err_{STDERR_FILENO, stderr};
};

}  // namespace tovra::testing
