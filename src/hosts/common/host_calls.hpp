// What the printing hosts share around their blocking system calls: running one call on a host
// thread while its caller waits on the service loop until the call's deadline, and the bounds of
// the print backlog from the environment.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "engine/asio.hpp"
#include "engine/printing/channel_value.hpp"
#include "hosts/common/host_task.hpp"

namespace tovra::hosts {

// The blocking part of one call, run on a host thread with the call's arguments: its answer, or
// a thrown host error.
using HostWork = std::function<printing::ChannelValue(printing::ChannelValue args, HostTask& task)>;

// Runs `work` for `task` on `pool` and completes on the caller's executor with its answer. When
// the task's deadline passes first, or the caller is cancelled, the task is abandoned (it never
// starts, or learns in time to undo its effect) and the timeout error (or the cancellation) is
// thrown; a late answer is dropped.
asio::awaitable<printing::ChannelValue> callOnHostThread(asio::thread_pool& pool,
                                                         std::shared_ptr<HostTask> task,
                                                         HostWork work);

// A bound of the print backlog, in `unit`s: a whole number from 1 up from the environment
// variable `name` (settings::wholeNumberFromEnvironment), where an empty variable is refused too;
// `fallback` when unset or not such a number, with a "WARNING - " line on standard error for the
// latter.
std::size_t countSetting(const char* name, std::size_t fallback, std::size_t unit = 1);

}  // namespace tovra::hosts
