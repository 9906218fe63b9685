#include "hosts/common/host_task.hpp"

#include "engine/log/deadline_text.hpp"

namespace tovra::hosts {

HostTask::HostTask(printing::ChannelValue args, std::chrono::milliseconds deadline,
                   printing::PrintBudget::Reservation slot, std::string_view system)
    : args_(std::move(args)),
      slot_(std::move(slot)),
      limit_(deadline),
      system_(system),
      deadline_(Clock::now() + deadline) {}

printing::ChannelError HostTask::timeoutError() const {
  return printing::ChannelError(
      "timeout", system_ + " did not answer within " + log::deadlineText(limit_, "seconds"));
}

std::optional<printing::ChannelValue> HostTask::start() {
  std::lock_guard lock(mutex_);
  // The task leaves the queue either way.
  slot_ = {};
  if (state_ != State::waiting || Clock::now() >= deadline_) {
    state_ = State::abandoned;
    args_.reset();
    return std::nullopt;
  }
  state_ = State::running;
  std::optional<printing::ChannelValue> args(std::move(args_));
  args_.reset();
  return args;
}

bool HostTask::wanted() const {
  std::lock_guard lock(mutex_);
  return state_ == State::running && Clock::now() < deadline_;
}

bool HostTask::finish() {
  std::lock_guard lock(mutex_);
  // A committed answer stays committed, even when asked again after the deadline.
  if (state_ == State::finished) return true;
  if (state_ != State::running || Clock::now() >= deadline_) {
    state_ = State::abandoned;
    return false;
  }
  state_ = State::finished;
  return true;
}

bool HostTask::abandon() {
  std::lock_guard lock(mutex_);
  if (state_ == State::finished) return false;
  state_ = State::abandoned;
  // A task that has not started lets go of its image and its place in the backlog at once.
  args_.reset();
  slot_ = {};
  return true;
}

}  // namespace tovra::hosts
