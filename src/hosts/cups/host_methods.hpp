// The channel methods of the CUPS host. Each runs one blocking exchange with the scheduler on a
// host thread; failures are thrown as host errors (printing::ChannelError).
#pragma once

#include "engine/printing/channel_value.hpp"
#include "hosts/cups/cups_session.hpp"

namespace tovra::hosts::cups {

// "printerlist": one record per destination.
printing::ChannelValue listPrinters(CupsSession& session, printing::ChannelValue args);

// "getPaperSizes": one record per media of {"printerName"}.
printing::ChannelValue listPaperSizes(CupsSession& session, printing::ChannelValue args);

// "printDocument": one job with the image, its copies and page size; the print result map.
printing::ChannelValue printImage(CupsSession& session, printing::ChannelValue args);

// "setDefaultPrinter": {"printerName"} becomes the user's default destination.
printing::ChannelValue makeDefault(CupsSession& session, printing::ChannelValue args);

}  // namespace tovra::hosts::cups
