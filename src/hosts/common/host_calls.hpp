// Running one blocking system call of a printing host on a host thread while its caller waits on
// the service loop until the call's deadline.
#pragma once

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

}  // namespace tovra::hosts
