// What the Win32 host remembers of the jobs it has seen in the spooler. The spooler forgets a job
// once it has printed it (or once it was deleted): a question after that is answered from the last
// sight of it, and reads "completed" only when the spooler last showed it printed. Plain code, safe
// to use from the host's print and job threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/printing/channel_value.hpp"
#include "hosts/win32/spooler_status.hpp"

namespace tovra::hosts::win32 {

class SeenJobs {
 public:
  // Jobs remembered: the oldest is forgotten when a newer one joins.
  static constexpr std::size_t kDefaultMost = 10'000;
  explicit SeenJobs(std::size_t most = kDefaultMost);

  // This host has just spooled job `id` named `name` on `printer`, at `now` (ISO 8601).
  void submitted(std::int64_t id, std::string printer, std::string name, std::string_view now);

  // Notes the job as the spooler shows it at `now`, and answers its record (jobRecord), whose
  // "completedAt" is when the job was first seen ended.
  printing::ChannelMap seen(const SpoolerJob& job, std::string_view now);

  // This host has cancelled `job` at `now`: once it has left the spooler it reads "canceled".
  void cancelled(const SpoolerJob& job, std::string_view now);

  // The printer of a job seen before.
  std::optional<std::string> printerOf(std::int64_t id) const;

  // The record of a job the spooler no longer has: "completed" when it was last seen printed,
  // "canceled" when last seen deleted, else "unknown" (without reasons); nothing for a job
  // never seen.
  std::optional<printing::ChannelMap> left(std::int64_t id) const;

 private:
  struct Sight {
    SpoolerJob job;
    std::optional<std::string> endedAt;
  };
  Sight& entry(std::int64_t id);

  std::size_t most_;
  mutable std::mutex mutex_;
  std::map<std::int64_t, Sight> jobs_;
  std::deque<std::int64_t> order_;
};

}  // namespace tovra::hosts::win32
