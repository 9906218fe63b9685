// The status of a print job as the printing host reports it: the job with its state and reasons,
// and the state of its printer. The words are the API's own (see docs/api.md).
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/asio.hpp"
#include "engine/printing/channel_value.hpp"

namespace tovra::printing {

// {"job": {"id", "printer", "name", "state", "reasons", "createdAt", "completedAt"?},
//  "printer": {"state", "reasons", "accepting"}}
struct JobStatus {
  ChannelMap job;
  ChannelMap printer;
};

// The job has ended: "completed", "canceled" or "aborted"; or "unknown", a job that has left a print
// system that no longer tells how it ended (the Windows spooler), whose state can change no more.
bool jobHasEnded(const JobStatus& status);

// The job waits for a person: the job itself is stopped, or its printer is, or one of the
// printer's reasons says that paper,
// ink or a door needs a hand, or that it is paused or offline ("media-empty", "media-jam",
// "paused", "offline-report", ...; a severity suffix such as "-error" counts the same).
bool needsAttention(const JobStatus& status);

// The job as shown to someone who did not submit it: without its name.
ChannelMap withoutName(const ChannelMap& job);

// Reads the host's answer to "getJobStatus"; UnexpectedAnswer when it has another shape.
JobStatus jobStatusFrom(ChannelValue answer);

}  // namespace tovra::printing
