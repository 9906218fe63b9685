// The job methods of the CUPS host: a job's status and its cancellation, asked of the scheduler
// over IPP (Get-Job-Attributes, Get-Printer-Attributes, Cancel-Job). They run on the host's job
// thread with a connection of their own.
#pragma once

#include "engine/printing/channel_value.hpp"
#include "hosts/common/host_task.hpp"
#include "hosts/cups/cups_session.hpp"

namespace tovra::hosts::cups {

// "getJobStatus": {"job": ..., "printer": ...} of {"jobId"}; "not-found" when the scheduler does
// not know the job.
printing::ChannelValue jobStatus(CupsSession& session, printing::ChannelValue args, HostTask& task);

// "cancelJob": cancels {"jobId"}; "not-found" for an unknown job, "not-possible" for one that has
// ended.
printing::ChannelValue cancelJob(CupsSession& session, printing::ChannelValue args, HostTask& task);

// The API's words for IPP's job and printer states; "unknown" for any other value.
const char* jobStateWord(int state);
const char* printerStateWord(int state);

}  // namespace tovra::hosts::cups
