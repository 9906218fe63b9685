#include "engine/http/log_format.hpp"

#include <fmt/format.h>

#include <ctime>

namespace tovra::http {

std::string localTimeText(std::chrono::system_clock::time_point time, char separator) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<microseconds>(time.time_since_epoch());
  auto seconds = floor<std::chrono::seconds>(sinceEpoch);
  const auto micros = (sinceEpoch - seconds).count();
  const std::time_t t = seconds.count();
  std::tm local{};
  localtime_r(&t, &local);
  std::string text = fmt::format("{:04}-{:02}-{:02}{}{:02}:{:02}:{:02}.{:03}", local.tm_year + 1900, local.tm_mon + 1,
                                 local.tm_mday, separator, local.tm_hour, local.tm_min, local.tm_sec, micros / 1000);
  if (micros % 1000 != 0) text += fmt::format("{:03}", micros % 1000);
  return text;
}

std::string elapsedText(std::chrono::microseconds elapsed) {
  const long long total = elapsed.count();
  const long long sign = total < 0 ? -1 : 1;
  const long long us = total * sign;
  return fmt::format("{}{}:{:02}:{:02}.{:06}", sign < 0 ? "-" : "", us / 3'600'000'000LL, (us / 60'000'000LL) % 60,
                     (us / 1'000'000LL) % 60, us % 1'000'000LL);
}

std::string requestLogLine(std::chrono::system_clock::time_point start, std::chrono::microseconds elapsed,
                           std::string_view method, unsigned status, std::string_view pathAndQuery) {
  return fmt::format("{} {:>15} {:<7} [{}] {}", localTimeText(start, 'T'), elapsedText(elapsed), method, status,
                     pathAndQuery);
}

std::string requestErrorEntry(std::chrono::system_clock::time_point start, std::chrono::microseconds elapsed,
                              std::string_view method, std::string_view pathAndQuery, std::string_view failure) {
  return fmt::format("[ERROR] {}\t{}\t{}\t{}\n{}\n{}", localTimeText(start, ' '), elapsedText(elapsed), method,
                     pathAndQuery, failure, "(no stack trace)");
}

std::string errorEntry(std::chrono::system_clock::time_point now, std::string_view message) {
  return fmt::format("ERROR - {}\n{}", localTimeText(now, ' '), message);
}

}  // namespace tovra::http
