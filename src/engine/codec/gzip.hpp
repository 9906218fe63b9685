// Decompression of gzip-coded HTTP bodies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovra::gzip {

// True when a Content-Encoding value names gzip ("gzip" or "x-gzip", any case).
bool isGzip(std::string_view contentEncoding);

// Inflates `data` (one or more gzip members; zlib streams are recognised too). Throws
// std::runtime_error when the data is not valid gzip or inflates to more than `maxSize` bytes.
std::string decompress(std::string_view data, std::size_t maxSize);

}  // namespace tovra::gzip
