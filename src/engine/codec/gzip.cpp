/*
 * Inflates a whole buffer through zlib in 16 KiB chunks, checking the size limit on each chunk.
 * Concatenated members are decoded one after another into the same output until the input is used
 * up.
 */
#include "engine/codec/gzip.hpp"

#include <zlib.h>

#include <array>
#include <stdexcept>

#include "engine/codec/ascii_case.hpp"

namespace tovra::gzip {

bool isGzip(std::string_view contentEncoding) {
  return ascii::iequals(contentEncoding, "gzip") || ascii::iequals(contentEncoding, "x-gzip");
}

std::string decompress(std::string_view data, std::size_t maxSize) {
  z_stream stream{};
  // 32 added to the window bits: the header (gzip or zlib) is detected from the data.
  if (inflateInit2(&stream, 32 + MAX_WBITS) != Z_OK)
    throw std::runtime_error("gzip decompression could not start");
  // Releases zlib's state on every way out, the throws below included.
  struct End {
    z_stream& stream;
    ~End() { inflateEnd(&stream); }
  } end{stream};

  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  std::array<char, 16384> chunk;
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    // inflate() answers Z_BUF_ERROR when it can make no progress, so input that ends early can
    // land here with no message set, hence the fallback text.
    if (status != Z_OK && status != Z_STREAM_END) {
      throw std::runtime_error(std::string("the gzip data is not valid: ") +
                               (stream.msg ? stream.msg : "truncated"));
    }
    const std::size_t produced = chunk.size() - stream.avail_out;
    // Checked before appending, so the output never grows past maxSize, however strongly the data
    // is compressed.
    if (out.size() + produced > maxSize)
      throw std::runtime_error("the gzip data inflates to more than " + std::to_string(maxSize) +
                               " bytes");
    out.append(chunk.data(), produced);
    if (status == Z_STREAM_END) {
      // Another member may follow (RFC 1952 section 2.2).
      if (stream.avail_in == 0) return out;
      // Resets the decoder only; next_in and avail_in still point at the following member.
      if (inflateReset(&stream) != Z_OK) throw std::runtime_error("gzip decompression failed");
    } else if (stream.avail_in == 0 && produced == 0) {
      throw std::runtime_error("the gzip data is not valid: it ends before the stream does");
    }
  }
}

}  // namespace tovra::gzip
