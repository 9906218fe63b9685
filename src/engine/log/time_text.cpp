#include "engine/log/time_text.hpp"

#include <fmt/format.h>

#include <charconv>
#include <ctime>

namespace tovra::log {
namespace {

// Breaking a time into local calendar fields is costly (zone rules, a lock); a log writes many
// lines per second, so the text of the current second is kept.
struct SecondCache {
  std::time_t second = -1;
  std::string text;  // "YYYY-MM-DD?HH:MM:SS" with the separator at index 10
};

// `value` (not negative) in decimal, with leading zeros up to `width` digits.
void appendDigits(std::string& out, long long value, int width) {
  char digits[24];
  const auto length =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  if (length < width) out.append(static_cast<std::size_t>(width - length), '0');
  out.append(digits, static_cast<std::size_t>(length));
}

}  // namespace

void appendLocalTime(std::string& text, std::chrono::system_clock::time_point time,
                     char separator) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<microseconds>(time.time_since_epoch());
  const auto seconds = floor<std::chrono::seconds>(sinceEpoch);
  const auto micros = (sinceEpoch - seconds).count();
  const std::time_t t = seconds.count();

  thread_local SecondCache cache;
  if (cache.second != t) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    cache.second = t;
    cache.text =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  }
  const std::size_t start = text.size();
  text += cache.text;
  text[start + 10] = separator;
  text.push_back('.');
  appendDigits(text, micros / 1000, 3);
  if (micros % 1000 != 0) appendDigits(text, micros % 1000, 3);
}

std::string localTimeText(std::chrono::system_clock::time_point time, char separator) {
  std::string text;
  text.reserve(30);
  appendLocalTime(text, time, separator);
  return text;
}

void appendElapsed(std::string& text, std::chrono::microseconds elapsed) {
  long long us = elapsed.count();
  if (us < 0) {
    text.push_back('-');
    us = -us;
  }
  appendDigits(text, us / 3'600'000'000LL, 1);
  text.push_back(':');
  appendDigits(text, (us / 60'000'000LL) % 60, 2);
  text.push_back(':');
  appendDigits(text, (us / 1'000'000LL) % 60, 2);
  text.push_back('.');
  appendDigits(text, us % 1'000'000LL, 6);
}

std::string elapsedText(std::chrono::microseconds elapsed) {
  std::string text;
  appendElapsed(text, elapsed);
  return text;
}

}  // namespace tovra::log
