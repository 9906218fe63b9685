// One channel call handed to a host thread, shared by its caller on the service loop and the
// thread that runs it (the CUPS and the Win32 host alike). The caller waits until the deadline and
// then answers with an error; from that moment the task must leave no trace: a task that has not
// started never starts, and a running task learns it in time to undo its job (see wanted() and
// finish()).
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/printing/channel_error.hpp"
#include "engine/printing/channel_value.hpp"
#include "engine/printing/print_budget.hpp"

namespace tovra::hosts {

class HostTask {
 public:
  using Clock = std::chrono::steady_clock;

  // A task with the call's arguments, due within `deadline` from now. `slot` (empty for calls other
  // than prints) is the task's room in the print budget; it is given back when the task leaves the
  // queue. `system` names what the host waits for, at the start of the timeout error ("CUPS", "The
  // print spooler").
  HostTask(printing::ChannelValue args, std::chrono::milliseconds deadline,
           printing::PrintBudget::Reservation slot, std::string_view system);

  Clock::time_point deadline() const { return deadline_; }

  // The error the caller answers with when the deadline passed.
  printing::ChannelError timeoutError() const;

  // Host thread: the arguments to run the task with, or nothing when the caller has given up
  // (the task is then dropped without touching the system).
  std::optional<printing::ChannelValue> start();

  // Host thread: whether the caller still waits for the answer.
  bool wanted() const;

  // Host thread: commits the answer. False when the caller has given up or the deadline has
  // passed; the thread must then undo what it did, since the caller has been told it failed.
  bool finish();

  // Caller: stops waiting. False when the host thread has already committed its answer, which is
  // then on its way and tells the truth.
  bool abandon();

 private:
  enum class State { waiting, running, finished, abandoned };

  mutable std::mutex mutex_;
  State state_ = State::waiting;
  std::optional<printing::ChannelValue> args_;
  printing::PrintBudget::Reservation slot_;
  std::chrono::milliseconds limit_;
  std::string system_;
  Clock::time_point deadline_;
};

}  // namespace tovra::hosts
