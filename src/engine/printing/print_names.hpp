// The names that go to the print system, bounded as the print systems bound them: a printer name
// beyond the system's limit names no printer, and a job name travels with every job.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::printing {

// The longest job name that reaches the host, in bytes.
inline constexpr std::size_t kMaxJobNameBytes = 255;

// Why `name` cannot name a printer of this machine's print system, or nothing when it can be
// passed on: it holds a NUL (which the system would read as its end), or it is longer than the
// system allows (CUPS: 127 bytes; Windows: 256 characters).
std::optional<std::string> printerNameRefusal(std::string_view name);

// `name` cut to at most kMaxJobNameBytes bytes, never inside a UTF-8 sequence.
std::string cutJobName(std::string name);

}  // namespace tovra::printing
