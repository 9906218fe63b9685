// The channel methods of the CUPS host. Each runs one blocking exchange with the scheduler on a
// host thread; failures are thrown as host errors (printing::ChannelError). `task` tells whether
// the caller still waits.
#pragma once

#include "engine/printing/channel_value.hpp"
#include "hosts/common/host_task.hpp"
#include "hosts/cups/cups_session.hpp"

namespace tovra::hosts::cups {

// "printerlist": one record per destination.
printing::ChannelValue listPrinters(CupsSession& session, printing::ChannelValue args,
                                    HostTask& task);

// "getPaperSizes": one record per media of {"printerName"}.
printing::ChannelValue listPaperSizes(CupsSession& session, printing::ChannelValue args,
                                      HostTask& task);

// "printDocument": one job with the image, its copies and page size; the print result map. A job
// whose caller gave up before it was complete is cancelled.
printing::ChannelValue printImage(CupsSession& session, printing::ChannelValue args,
                                  HostTask& task);

// "setDefaultPrinter": {"printerName"} becomes the user's default destination.
printing::ChannelValue makeDefault(CupsSession& session, printing::ChannelValue args,
                                   HostTask& task);

}  // namespace tovra::hosts::cups
