// The printer bridge: each operation is one call on the process-wide printing channel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/asio.hpp"
#include "engine/printing/channel_value.hpp"
#include "engine/printing/download_client.hpp"
#include "engine/printing/job_status.hpp"
#include "engine/printing/print_budget.hpp"

namespace tovra::printing {

// Printer records, paper size records and print result maps are all ChannelMaps.
using Records = std::vector<ChannelMap>;

// How a print lays its image onto the page, as the client asked ("rotate": "auto", "cw", "ccw" or
// "none"; "dither": a boolean). What the client left out is not sent: the host's defaults apply.
struct PrintOptions {
  std::optional<std::string> rotate;
  std::optional<bool> dither;
};

// Stateless: make one per call. Host errors become plain values (and, for the listings and
// setDefaultPrinter, a console line). MethodNotImplemented and UnexpectedAnswer pass through to
// the caller unchanged.
class Printer {
 public:
  // Printer records in the host's order; empty on a host error.
  asio::awaitable<Records> getPrinters();

  // Paper size records of the printer; empty on a host error.
  asio::awaitable<Records> getPaperSizes(std::string printerName);

  // Sends the image to the printer; `imageBytes` is moved into the channel call, so callers
  // std::move their buffer in. Width and height are millimetres. Answers the host's print result
  // map, or {"status": "error", "message": ...} on a host error. A job the host made ("jobId")
  // joins the submitted jobs. `reservation` is the room taken for the image before it was read
  // (PrintingChannel::reservePrint); without one the host reserves it now.
  asio::awaitable<ChannelMap> printDocument(std::string printerName, Bytes imageBytes, double width,
                                            double height, std::int64_t copies, std::string jobName,
                                            PrintBudget::Reservation reservation,
                                            PrintOptions options = {});
  asio::awaitable<ChannelMap> printDocument(std::string printerName, Bytes imageBytes, double width,
                                            double height, std::int64_t copies,
                                            std::string jobName) {
    return printDocument(std::move(printerName), std::move(imageBytes), width, height, copies,
                         std::move(jobName), PrintBudget::Reservation{});
  }

  // True when the printer is now the default; false on a host error.
  asio::awaitable<bool> setDefaultPrinter(std::string printerName);

  // The status of job `jobId` and its printer. A host error passes through: "not-found" for a
  // job the print system does not know.
  asio::awaitable<JobStatus> getJobStatus(std::int64_t jobId);

  // Cancels job `jobId`; a host error passes through ("not-found", or "not-possible" for a job
  // that has ended).
  asio::awaitable<void> cancelJob(std::int64_t jobId);

  // Downloads the image at `url` with `downloads` and prints it with the job name "Remote Print: "
  // followed by the file name of the URL's path (without query and fragment). Never fails: every
  // failure becomes an error print result map.
  asio::awaitable<ChannelMap> fetchAndPrintRemote(std::string url, std::string printerName,
                                                  double width, double height, std::int64_t copies,
                                                  DownloadSettings downloads,
                                                  PrintOptions options = {});
};

}  // namespace tovra::printing
