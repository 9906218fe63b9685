// Time sources of the HTTP layer, replaceable so that tests can pin log output.
#pragma once

#include <chrono>
#include <functional>

namespace tovra::http {

struct Clock {
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
  std::function<std::chrono::steady_clock::time_point()> monotonic = [] {
    return std::chrono::steady_clock::now();
  };
};

}  // namespace tovra::http
