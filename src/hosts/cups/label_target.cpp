/*
 * Builds a LabelTarget by first choosing the media, since the page's size and margins are then
 * looked up by that name. Resolution, colour and raster support are asked of the destination
 * whatever the media. Lengths arrive in millimetres and leave in hundredths of a millimetre, the
 * unit of cups_size_t.
 */
#include "hosts/cups/label_target.hpp"

#include <cmath>
#include <string_view>
#include <tuple>

namespace tovra::hosts::cups {
namespace {

constexpr int kFallbackDpi = 203;

// The default resolution in dots per inch, both directions.
std::pair<int, int> resolution(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  auto* attr = cupsFindDestDefault(http, dest, info, "printer-resolution");
  if (!attr || ippGetValueTag(attr) != IPP_TAG_RESOLUTION) return {kFallbackDpi, kFallbackDpi};
  int y = 0;
  ipp_res_t units = IPP_RES_PER_INCH;
  int x = ippGetResolution(attr, 0, &y, &units);
  // 80 dots per cm becomes 203.2, rounded to 203 dpi.
  if (units == IPP_RES_PER_CM) {
    x = static_cast<int>(std::lround(x * 2.54));
    y = static_cast<int>(std::lround(y * 2.54));
  }
  // One unusable direction discards both, so a reported value is never paired with the fallback.
  if (x <= 0 || y <= 0) return {kFallbackDpi, kFallbackDpi};
  return {x, y};
}

// Colour when the printer says so, or offers a colour mode.
bool colour(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  if (auto* attr = cupsFindDestSupported(http, dest, info, "color")) {
    // A boolean "color" settles it, even when false; the modes are consulted only without one.
    if (ippGetValueTag(attr) == IPP_TAG_BOOLEAN) return ippGetBoolean(attr, 0) != 0;
  }
  if (auto* modes = cupsFindDestSupported(http, dest, info, "print-color-mode")) {
    for (int i = 0, n = ippGetCount(modes); i < n; ++i) {
      const char* mode = ippGetString(modes, i, nullptr);
      if (mode && std::string_view(mode) == "color") return true;
    }
  }
  return false;
}

bool takesRaster(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  return cupsCheckDestSupported(http, dest, info, "document-format",
                                "application/vnd.cups-raster") != 0;
}

// Rounded, not truncated, as a product such as 50.8 * 100 may fall just below 5080.
int hundredths(double millimetres) {
  return static_cast<int>(std::lround(millimetres * 100));
}

}  // namespace

std::string mediaForLabel(const std::vector<MediaSize>& supported, double width, double height) {
  if (width > height) {
    // A 100 x 50 label is looked up as 50 x 100; a "Custom." answer means no portrait match, so
    // the label keeps its own orientation.
    const auto portrait = mediaForPage(supported, height, width);
    if (!portrait.starts_with("Custom.")) return portrait;
  }
  return mediaForPage(supported, width, height);
}

LabelTarget labelTarget(http_t* http, cups_dest_t* dest, cups_dinfo_t* info,
                        const std::vector<MediaSize>& supported, double width, double height) {
  LabelTarget target;
  target.media = mediaForLabel(supported, width, height);
  auto& page = target.geometry;
  std::tie(page.xDpi, page.yDpi) = resolution(http, dest, info);
  page.colour = colour(http, dest, info);
  target.takesRaster = takesRaster(http, dest, info);

  cups_size_t size{};
  if (!target.media.starts_with("Custom.") &&
      cupsGetDestMediaByName(http, dest, info, target.media.c_str(), CUPS_MEDIA_FLAGS_DEFAULT,
                             &size)) {
    // Taken from the media, so a landscape label on portrait media gets a page higher than wide.
    page.width = size.width;
    page.height = size.length;
    page.left = size.left;
    page.right = size.right;
    page.top = size.top;
    page.bottom = size.bottom;
  } else {
    // Also reached when CUPS cannot resolve a listed name; the margins then keep their initial
    // values.
    page.width = hundredths(width);
    page.height = hundredths(height);
  }
  return target;
}

}  // namespace tovra::hosts::cups
