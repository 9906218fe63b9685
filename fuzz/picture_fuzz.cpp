// The picture decoder and the page layout of prints, on arbitrary bytes.
//
// Every input either decodes or is refused as "bad-image". A picture that decodes is no larger
// than its header declared: the print budget and the megapixel limit judge a print by that size
// before anything decodes it, so an image that declares none, or less, must not decode. The
// picture then lays out onto a small label page, turned and dithered as the input's length
// chooses, with every dot black or white, and is written as the documents the host sends.
#include <algorithm>
#include <span>

#include "engine/printing/channel_error.hpp"
#include "engine/printing/label_page.hpp"
#include "harness.hpp"
#include "hosts/common/image_format.hpp"
#include "hosts/cups/page_document.hpp"
#include "hosts/cups/picture_decoder.hpp"

namespace {

using tovra::fuzz::check;
namespace printing = tovra::printing;

// Larger pictures are refused before decoding by the host's limit; here the bound is lower, so
// that a run spends its time on the decoders rather than on memory.
constexpr std::uint64_t kLargestPixels = 4'000'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto declared = tovra::hosts::declaredImageSize(bytes);
  if (declared && declared->pixels() > kLargestPixels) return 0;

  printing::Picture picture;
  try {
    picture = tovra::hosts::cups::decodePicture(bytes);
  } catch (const printing::ChannelError& error) {
    check(error.code() == "bad-image", "a picture that does not decode is a bad image");
    return 0;
  }
  check(declared.has_value(), "a picture that decodes has declared its size");
  check(picture.width * picture.height <= declared->pixels(),
        "a picture is no larger than it declared");
  check(picture.channels == 1 && picture.samples.size() == picture.width * picture.height,
        "a picture holds one grey level per pixel");

  printing::LabelOptions options;
  options.rotate = static_cast<printing::Rotate>(size % 4);
  options.dither = (size / 4) % 2 == 1;
  const printing::PageGeometry geometry{
      .xDpi = 100, .yDpi = 100, .width = 1600, .height = 2400};  // 16 x 24 mm: 62 x 94 dots
  const auto page = printing::labelPage(picture, geometry, options);
  check(page.grey.size() == page.size.width * page.size.height, "the page holds its dots");
  check(std::all_of(page.grey.begin(), page.grey.end(),
                    [](std::uint8_t dot) { return dot == 0 || dot == 255; }),
        "a label page is black and white");
  check(!tovra::hosts::cups::rasterDocument(page, geometry, 1).empty(), "raster is written");
  check(!tovra::hosts::cups::pngDocument(page).empty(), "a PNG is written");
  return 0;
}
