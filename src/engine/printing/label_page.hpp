// The page a print sends: the image turned, scaled by a whole factor and centred on the page in
// the printer's own dots, so that the print system has nothing left to rescale, rotate or dither.
// Label printers print in 1 bit, and a bar that is one dot too wide lowers a barcode's grade:
// every image pixel becomes a whole square of dots, and the page is thresholded here, by rules a
// client can rely on, rather than by a driver's dither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::printing {

// A decoded image: 8-bit samples, rows packed without padding; 1 (grey), 2 (grey and alpha),
// 3 (RGB) or 4 (RGBA) samples per pixel.
struct Picture {
  std::size_t width = 0;
  std::size_t height = 0;
  int channels = 1;
  std::vector<std::uint8_t> samples;
};

// Grey levels of `pixels` pixels of `channels` samples each (as in Picture) into `grey`: colour by
// ITU-R BT.601 weights, alpha laid over white paper.
void greyRow(const std::uint8_t* samples, int channels, std::size_t pixels, std::uint8_t* grey);

// Which way an image is turned when its orientation differs from the page's.
enum class Rotate { automatic, clockwise, counterClockwise, none };

// The request option "rotate": "auto", "cw", "ccw" or "none"; nothing for any other text.
std::optional<Rotate> rotateOption(std::string_view text);

// What was done to the image: no turn, or a quarter turn either way.
enum class Turn { none, clockwise, counterClockwise };

// "none", "cw" or "ccw", as print results say it.
std::string_view turnName(Turn turn);

// The page of a printer: its resolution, the media's size and margins in hundredths of a
// millimetre (as IPP gives them), and whether it prints colour.
struct PageGeometry {
  int xDpi = 0;
  int yDpi = 0;
  int width = 0;  // hundredths of a millimetre
  int height = 0;
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  bool colour = false;
};

// A size in dots.
struct Dots {
  std::size_t width = 0;
  std::size_t height = 0;
  bool operator==(const Dots&) const = default;
};

// The printable area in dots, rounded down as the print system's raster is, so that a page never
// spills onto a second label.
Dots printableDots(const PageGeometry& page);

// Whether pages for `page` are thresholded to black and white: monochrome printers with a
// label-sized page (at most 108 mm, 4.25 in, wide).
bool printsInOneBit(const PageGeometry& page);

struct LabelOptions {
  Rotate rotate = Rotate::automatic;
  // Error diffusion instead of a fixed threshold, for photographs on a 1-bit page.
  bool dither = false;
};

// The prepared page and how it came about.
struct LabelPage {
  Dots size;
  // One byte per dot, rows packed: 0 is black, 255 white; a 1-bit page holds only those two.
  std::vector<std::uint8_t> grey;
  bool oneBit = false;
  // Dots per image pixel along each side: a whole number from 1 up, or below 1 when an image
  // larger than the page had to be shrunk.
  double scale = 1;
  Turn turn = Turn::none;
  // Why the label did not print one pixel to one dot; empty when it did.
  std::string warning;
};

// The page for `picture` on `page`: turned a quarter when the orientations differ (unless
// `options` say none), scaled by the largest whole factor that fits (nearest pixel; shrunk to
// fit only when larger than the page), centred, padded in white, and thresholded for 1-bit
// printers. The page's dots are written into `reuse` where it has room (every dot is written).
LabelPage labelPage(const Picture& picture, const PageGeometry& page, const LabelOptions& options,
                    std::vector<std::uint8_t> reuse = {});

// The same on a page that a device gives in dots (its printable area at `dpi`), thresholded
// when `oneBit`.
LabelPage labelPage(const Picture& picture, Dots page, int dpi, bool oneBit,
                    const LabelOptions& options, std::vector<std::uint8_t> reuse = {});

}  // namespace tovra::printing
