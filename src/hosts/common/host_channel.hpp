// The channel front that both printing hosts share: the method table, the print backlog with its
// "busy" refusal, and the hand-off of each call to a host thread with its deadline. A host gives
// the blocking work of each method and the name of the system it waits for.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/printing/printing_channel.hpp"
#include "hosts/common/host_calls.hpp"

namespace tovra::hosts {

struct HostLimits {
  // A call that the system has not answered within this time fails with a host error, and
  // whatever the call would still do is dropped: it never starts, or its job is cancelled.
  std::chrono::milliseconds deadline = std::chrono::seconds(30);
  // Threads that run the blocking system calls of printing and listing.
  std::size_t threads = 4;
  // Threads of their own for the questions about jobs (status, cancel), so that a wait for a
  // job's end never queues behind a print, nor a print behind it.
  std::size_t jobThreads = 1;
  // Prints that may wait for a thread, and the bytes of their images; a print beyond either is
  // refused at once as busy.
  std::size_t maxWaitingPrints = 32;
  std::size_t maxWaitingBytes = std::size_t{256} << 20;
  // Largest picture a print may declare, in millions of pixels: the print system's filters
  // rasterise what the header declares, whatever the size of the file (a few megabytes of PNG can
  // declare 60000 x 60000 pixels and fill the spool with gigabytes). A larger one is refused.
  std::uint64_t maxImageMegapixels = 100;

  // The defaults, with the bounds of waiting prints taken from TOVRA_PRINT_QUEUE_JOBS and
  // TOVRA_PRINT_QUEUE_MB, and the largest picture from TOVRA_MAX_IMAGE_MEGAPIXELS. A value that is
  // not a whole number from 1 up is reported as a "WARNING - " line on standard error, and the
  // default is kept.
  static HostLimits fromEnvironment();
};

// The blocking work of each channel method, run on a host thread.
struct HostMethods {
  HostWork printerlist;        // one record per printer
  HostWork getPaperSizes;      // one record per paper size of {"printerName"}
  HostWork printDocument;      // one job with the image; the print result map
  HostWork setDefaultPrinter;  // {"printerName"} becomes the user's default
  // On the job threads; a host without them answers that the method has no handler.
  HostWork getJobStatus = {};  // the job {"jobId"} and its printer (printing::JobStatus)
  HostWork cancelJob = {};     // the job {"jobId"} is cancelled; true
};

// The system a host waits for, as its messages name it: at the start of a sentence ("CUPS",
// "The print spooler") and within one ("CUPS", "the print spooler").
struct HostSystem {
  std::string subject;
  std::string object;
};

// The channel. Every call completes on the executor of the coroutine that made it; the host
// threads are joined when the channel goes.
std::shared_ptr<printing::PrintingChannel> makeHostChannel(HostLimits limits, HostSystem system,
                                                           HostMethods methods);

}  // namespace tovra::hosts
