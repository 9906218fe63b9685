// Captures the console lines written while it lives.
#pragma once

#include <string>
#include <vector>

#include "engine/log/console.hpp"

namespace tovra::testing {

class ConsoleCapture {
 public:
  ConsoleCapture()
      : previous_(console::redirect({[this](std::string_view text) { out.emplace_back(text); },
                                     [this](std::string_view text) { err.emplace_back(text); }})) {}
  ~ConsoleCapture() { console::redirect(std::move(previous_)); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::vector<std::string> out;
  std::vector<std::string> err;

 private:
  console::Sinks previous_;
};

}  // namespace tovra::testing
