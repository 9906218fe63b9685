// The channel methods of the Win32 host. Each runs its blocking spooler calls on a host thread;
// failures are thrown as host errors (printing::ChannelError) with the system's own message.
// `task` tells whether the caller still waits.
#pragma once

#include "engine/printing/channel_value.hpp"
#include "hosts/common/host_task.hpp"
#include "hosts/win32/seen_jobs.hpp"

namespace tovra::hosts::win32 {

// "printerlist": one record per local printer and printer connection.
printing::ChannelValue listPrinters(printing::ChannelValue args, HostTask& task);

// "getPaperSizes": one record per paper size that the driver of {"printerName"} lists.
printing::ChannelValue listPaperSizes(printing::ChannelValue args, HostTask& task);

// "printDocument": one job that draws the image on one page of the chosen paper, in its copies;
// the print result map. A job whose caller gave up before it was complete is deleted; a job
// spooled is noted in `seen`.
printing::ChannelValue printImage(SeenJobs& seen, printing::ChannelValue args, HostTask& task);

// "setDefaultPrinter": {"printerName"} becomes the user's default printer.
printing::ChannelValue makeDefault(printing::ChannelValue args, HostTask& task);

}  // namespace tovra::hosts::win32
