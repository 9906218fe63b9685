// Reads back what a ZPL label printer would print: the graphic that CUPS's sample Zebra driver
// downloads (~DG, hex with ZPL's run-length compression) as a bitmap of dots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::testing {

struct DotBitmap {
  std::size_t width = 0;  // bytes per row * 8: the driver pads rows to whole bytes
  std::size_t height = 0;
  std::vector<std::uint8_t> black;  // one byte per dot, 1 for black

  bool at(std::size_t x, std::size_t y) const { return black[y * width + x] != 0; }
  // The bitmap as a PGM picture (black 0, white 255), for tools such as zbarimg.
  std::string pgm() const;
};

// The first ~DG graphic of `zpl`, or nothing when there is none or it does not decode.
std::optional<DotBitmap> zplGraphic(std::string_view zpl);

}  // namespace tovra::testing
