// The job methods of the Win32 host: a job's status from the spooler (GetJob, GetPrinter) and its
// cancellation (SetJob). They run on the host's job threads. A job that has left the spooler is
// answered from what `seen` remembers of it.
#pragma once

#include "engine/printing/channel_value.hpp"
#include "hosts/common/host_task.hpp"
#include "hosts/win32/seen_jobs.hpp"

namespace tovra::hosts::win32 {

// "getJobStatus": {"job": ..., "printer": ...} of {"jobId"}; "not-found" for a job that neither
// the spooler has nor this host has seen.
printing::ChannelValue jobStatus(SeenJobs& seen, printing::ChannelValue args, HostTask& task);

// "cancelJob": deletes {"jobId"} from the spooler; "not-found" for an unknown job,
// "not-possible" for one that has printed, was deleted already or has left the spooler.
printing::ChannelValue cancelJob(SeenJobs& seen, printing::ChannelValue args, HostTask& task);

}  // namespace tovra::hosts::win32
