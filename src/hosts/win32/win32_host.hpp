// The Win32 printing host: the printing channel answered by the Windows print spooler, with GDI
// drawing the image and WIC decoding it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "engine/printing/printing_channel.hpp"

namespace tovra::hosts::win32 {

struct Win32HostOptions {
  // A call that the spooler has not answered within this time fails with a host error, and
  // whatever the call would still do is dropped: it never starts, or its job is deleted.
  std::chrono::milliseconds deadline = std::chrono::seconds(30);
  // Threads that run the blocking spooler calls.
  std::size_t threads = 2;
  // Prints that may wait for a thread, and the bytes of their images; a print beyond either is
  // refused at once as busy.
  std::size_t maxWaitingPrints = 32;
  std::size_t maxWaitingBytes = std::size_t{256} << 20;

  // The defaults, with the bounds of waiting prints taken from TOVRA_PRINT_QUEUE_JOBS and
  // TOVRA_PRINT_QUEUE_MB as on Linux.
  static Win32HostOptions fromEnvironment();
};

// The host. Blocking spooler calls run on threads the host owns; every call completes on the
// executor of the coroutine that made it.
std::shared_ptr<printing::PrintingChannel> makeWin32Host(Win32HostOptions options = {});

}  // namespace tovra::hosts::win32
