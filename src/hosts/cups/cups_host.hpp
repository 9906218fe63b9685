// The CUPS printing host: the printing channel answered by the machine's CUPS scheduler.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/printing/printing_channel.hpp"

namespace tovra::hosts::cups {

struct CupsHostOptions {
  // host[:port] or socket path of the scheduler; absent: libcups's choice (CUPS_SERVER,
  // client.conf, the local scheduler).
  std::optional<std::string> server;
  // A call that CUPS has not answered within this time fails with a host error.
  std::chrono::milliseconds deadline = std::chrono::seconds(30);
  // Threads that run the blocking libcups calls.
  std::size_t threads = 2;
};

// The host. Blocking libcups calls run on threads the host owns; every call completes on the
// executor of the coroutine that made it.
std::shared_ptr<printing::PrintingChannel> makeCupsHost(CupsHostOptions options = {});

}  // namespace tovra::hosts::cups
