/*
 * Turns plain functions that take a CUPS session into the handlers of a printing channel. Each
 * handler fetches the session its thread keeps, runs its function there and lets failures pass on
 * to the channel.
 */
#include "hosts/cups/cups_host.hpp"

#include "hosts/cups/cups_session.hpp"
#include "hosts/cups/host_methods.hpp"
#include "hosts/cups/job_methods.hpp"

namespace tovra::hosts::cups {

std::shared_ptr<printing::PrintingChannel> makeCupsHost(CupsHostOptions options) {
  using Method = printing::ChannelValue (*)(CupsSession&, printing::ChannelValue, HostTask&);
  // Each call runs on the connection that its host thread keeps with the scheduler.
  const auto withSession = [server = options.server,
                            timeout = options.limits.deadline](Method method) -> HostWork {
    // The server and timeout are captured by value, because the handler runs after the options are
    // gone.
    return [method, server, timeout](printing::ChannelValue args, HostTask& task) {
      auto& session = keptSession(server, timeout);
      try {
        return method(session, std::move(args), task);
      } catch (...) {
        // This destroys the session that `session` refers to, so nothing may use it afterwards. It
        // happens for every failure, even an unknown printer name.
        dropKeptSession(server, timeout);
        throw;
      }
    };
  };
  return makeHostChannel(options.limits, {.subject = "CUPS", .object = "CUPS"},
                         {.printerlist = withSession(listPrinters),
                          .getPaperSizes = withSession(listPaperSizes),
                          .printDocument = withSession(printImage),
                          .setDefaultPrinter = withSession(makeDefault),
                          .getJobStatus = withSession(jobStatus),
                          .cancelJob = withSession(cancelJob)});
}

}  // namespace tovra::hosts::cups
