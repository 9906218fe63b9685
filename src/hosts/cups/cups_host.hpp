// The CUPS printing host: the printing channel answered by the machine's CUPS scheduler.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "engine/printing/printing_channel.hpp"

namespace tovra::hosts::cups {

struct CupsHostOptions {
  // host[:port] or socket path of the scheduler; absent: libcups's choice (CUPS_SERVER,
  // client.conf, the local scheduler).
  std::optional<std::string> server;
  // A call that CUPS has not answered within this time fails with a host error, and whatever
  // the call would still do is dropped: it never starts, or its job is cancelled.
  std::chrono::milliseconds deadline = std::chrono::seconds(30);
  // Threads that run the blocking libcups calls.
  std::size_t threads = 2;
  // Prints that may wait for a thread, and the bytes of their images; a print beyond either is
  // refused at once as busy.
  std::size_t maxWaitingPrints = 32;
  std::size_t maxWaitingBytes = std::size_t{256} << 20;

  // The defaults, with the bounds of waiting prints taken from TOVRA_PRINT_QUEUE_JOBS and
  // TOVRA_PRINT_QUEUE_MB. A value that is not a whole number from 1 up is reported as a
  // "WARNING - " line on standard error, and the default is kept.
  static CupsHostOptions fromEnvironment();
};

// The host. Blocking libcups calls run on threads the host owns; every call completes on the
// executor of the coroutine that made it.
std::shared_ptr<printing::PrintingChannel> makeCupsHost(CupsHostOptions options = {});

}  // namespace tovra::hosts::cups
