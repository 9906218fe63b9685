// The Win32 printing host: the printing channel answered by the Windows print spooler, with GDI
// drawing the image and WIC decoding it.
#pragma once

#include <memory>

#include "engine/printing/printing_channel.hpp"
#include "hosts/common/host_channel.hpp"

namespace tovra::hosts::win32 {

// The host. Blocking spooler calls run on threads the host owns; every call completes on the
// executor of the coroutine that made it. A call the spooler has not answered within the
// deadline fails, and its job is deleted.
std::shared_ptr<printing::PrintingChannel> makeWin32Host(HostLimits limits = {});

}  // namespace tovra::hosts::win32
