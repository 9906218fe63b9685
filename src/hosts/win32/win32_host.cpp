#include "hosts/win32/win32_host.hpp"

#include "hosts/win32/host_methods.hpp"

namespace tovra::hosts::win32 {

std::shared_ptr<printing::PrintingChannel> makeWin32Host(HostLimits limits) {
  return makeHostChannel(limits, {.subject = "The print spooler", .object = "the print spooler"},
                         {.printerlist = listPrinters,
                          .getPaperSizes = listPaperSizes,
                          .printDocument = printImage,
                          .setDefaultPrinter = makeDefault,
                          .getJobStatus = {},
                          .cancelJob = {}});
}

}  // namespace tovra::hosts::win32
