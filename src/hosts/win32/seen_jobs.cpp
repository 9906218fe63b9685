#include "hosts/win32/seen_jobs.hpp"

#include <utility>

namespace tovra::hosts::win32 {

using printing::ChannelList;
using printing::ChannelMap;

SeenJobs::SeenJobs(std::size_t most) : most_(most == 0 ? 1 : most) {}

SeenJobs::Sight& SeenJobs::entry(std::int64_t id) {
  auto [it, added] = jobs_.try_emplace(id);
  if (added) {
    order_.push_back(id);
    if (order_.size() > most_) {
      jobs_.erase(order_.front());
      order_.pop_front();
    }
  }
  return it->second;
}

void SeenJobs::submitted(std::int64_t id, std::string printer, std::string name,
                         std::string_view now) {
  std::lock_guard lock(mutex_);
  auto& sight = entry(id);
  sight.job = {.id = id,
               .printer = std::move(printer),
               .name = std::move(name),
               .status = 0,
               .createdAt = std::string(now)};
  sight.endedAt.reset();
}

ChannelMap SeenJobs::seen(const SpoolerJob& job, std::string_view now) {
  std::lock_guard lock(mutex_);
  auto& sight = entry(job.id);
  sight.job = job;
  const std::string_view state = jobState(job.status);
  const bool ended = state == "completed" || state == "canceled" || state == "aborted";
  if (!ended) {
    sight.endedAt.reset();
  } else if (!sight.endedAt) {
    sight.endedAt = std::string(now);
  }
  return jobRecord(sight.job, sight.endedAt);
}

void SeenJobs::cancelled(const SpoolerJob& job, std::string_view now) {
  std::lock_guard lock(mutex_);
  auto& sight = entry(job.id);
  sight.job = job;
  sight.job.status |= job_bits::deleting;
  if (!sight.endedAt) sight.endedAt = std::string(now);
}

std::optional<std::string> SeenJobs::printerOf(std::int64_t id) const {
  std::lock_guard lock(mutex_);
  const auto it = jobs_.find(id);
  if (it == jobs_.end()) return std::nullopt;
  return it->second.job.printer;
}

std::optional<ChannelMap> SeenJobs::left(std::int64_t id) const {
  std::lock_guard lock(mutex_);
  const auto it = jobs_.find(id);
  if (it == jobs_.end()) return std::nullopt;
  const auto& [job, endedAt] = it->second;
  const std::string_view state = jobState(job.status);
  if (state == "completed" || state == "canceled") return jobRecord(job, endedAt);
  // Printed or not, nobody can tell now.
  auto record = jobRecord(job, std::nullopt);
  record.set("state", "unknown");
  record.set("reasons", ChannelList{});
  return record;
}

}  // namespace tovra::hosts::win32
