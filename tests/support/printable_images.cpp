/*
 * Builds a test picture by running a shell pipeline of netpbm tools and reading the encoded bytes
 * from its standard output. Nothing is written to disk.
 */
#include "support/printable_images.hpp"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace tovra::testing {

printing::Bytes makeImage(std::string_view format, int width, int height) {
  static const std::map<std::string, std::string, std::less<>> kConverters = {
      {"png", "pnmtopng"},
      {"jpeg", "pnmtojpeg"},
      {"gif", "ppmquant 16 | ppmtogif"},
      {"tiff", "pnmtotiff"}};
  auto converter = kConverters.find(format);
  // Only the table's own text enters the shell command, never `format` itself.
  if (converter == kConverters.end()) throw std::invalid_argument("unknown image format");
  // A gradient with a frame: enough structure that every converter has work to do.
  auto command = "(ppmpat -g2 " + std::to_string(width) + " " + std::to_string(height) + " | " +
                 converter->second + ") 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  printing::Bytes bytes;
  std::uint8_t chunk[4096];
  while (auto n = fread(chunk, 1, sizeof chunk, pipe))
    bytes.insert(bytes.end(), chunk, chunk + n);
  // A shell pipeline reports the status of its last command alone, so empty output is checked as
  // well.
  if (pclose(pipe) != 0 || bytes.empty()) throw std::runtime_error("failed: " + command);
  return bytes;
}

}  // namespace tovra::testing
