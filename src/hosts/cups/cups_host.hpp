// The CUPS printing host: the printing channel answered by the machine's CUPS scheduler.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/printing/printing_channel.hpp"
#include "hosts/common/host_channel.hpp"

namespace tovra::hosts::cups {

struct CupsHostOptions {
  // host[:port] or socket path of the scheduler; absent: libcups's choice (CUPS_SERVER,
  // client.conf, the local scheduler).
  std::optional<std::string> server;
  // Deadlines, threads and the bounds of waiting prints.
  HostLimits limits;

  // The defaults, with the limits from the environment (HostLimits::fromEnvironment).
  static CupsHostOptions fromEnvironment() {
    return {.server = std::nullopt, .limits = HostLimits::fromEnvironment()};
  }
};

// The host. Blocking libcups calls run on threads the host owns; every call completes on the
// executor of the coroutine that made it.
std::shared_ptr<printing::PrintingChannel> makeCupsHost(CupsHostOptions options = {});

}  // namespace tovra::hosts::cups
