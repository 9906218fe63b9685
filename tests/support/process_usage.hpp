// What a process under test holds, read from its own /proc entries: peak memory and descriptors.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace tovra::testing {

// The process's peak resident memory (VmHWM), in bytes; 0 when it cannot be read.
std::uint64_t peakResidentBytes(pid_t pid);

// The descriptors the process has open (the entries of /proc/PID/fd).
std::size_t openDescriptors(pid_t pid);

}  // namespace tovra::testing
