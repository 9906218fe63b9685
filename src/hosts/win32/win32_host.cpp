#include "hosts/win32/win32_host.hpp"

#include "hosts/win32/host_methods.hpp"
#include "hosts/win32/job_methods.hpp"
#include "hosts/win32/seen_jobs.hpp"

namespace tovra::hosts::win32 {

std::shared_ptr<printing::PrintingChannel> makeWin32Host(HostLimits limits) {
  using printing::ChannelValue;
  using Method = ChannelValue (*)(SeenJobs&, ChannelValue, HostTask&);
  // The jobs this host has seen, shared by its print and job threads.
  const auto withSeen = [seen = std::make_shared<SeenJobs>()](Method method) -> HostWork {
    return [method, seen](ChannelValue args, HostTask& task) {
      return method(*seen, std::move(args), task);
    };
  };
  return makeHostChannel(limits, {.subject = "The print spooler", .object = "the print spooler"},
                         {.printerlist = listPrinters,
                          .getPaperSizes = listPaperSizes,
                          .printDocument = withSeen(printImage),
                          .setDefaultPrinter = makeDefault,
                          .getJobStatus = withSeen(jobStatus),
                          .cancelJob = withSeen(cancelJob)});
}

}  // namespace tovra::hosts::win32
