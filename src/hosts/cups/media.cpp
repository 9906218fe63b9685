/*
 * Turns what CUPS tells about a destination's paper into MediaSize values in millimetres, and
 * those into labels and job options. supportedMedia() and defaultMedia() read the destination's
 * data through libcups; displayName() and mediaForPage() work on the resulting values alone. Media
 * names stay as CUPS spells them, since mediaForPage() hands the same text back for the job.
 */
#include "hosts/cups/media.hpp"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <string_view>

namespace tovra::hosts::cups {
namespace {

constexpr std::string_view kBorderless = "_borderless";

// CUPS gives sides in hundredths of a millimetre: 21000 becomes 210.0.
double millimetres(int hundredths) {
  return hundredths / 100.0;
}

// "4x6in" -> "4 x 6 in"; empty when the text is not of that form.
std::string sidesText(std::string_view dims) {
  // The unit stays empty for any other ending, and the empty result sends displayName() to its
  // millimetre fallback.
  std::string_view unit;
  if (dims.ends_with("in")) unit = "in";
  if (dims.ends_with("mm")) unit = "mm";
  if (unit.empty()) return {};
  dims.remove_suffix(2);
  auto x = dims.find('x');
  if (x == std::string_view::npos || x == 0 || x + 1 == dims.size()) return {};
  return fmt::format("{} x {} {}", dims.substr(0, x), dims.substr(x + 1), unit);
}

}  // namespace

std::vector<MediaSize> supportedMedia(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  std::vector<MediaSize> sizes;
  int count = cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
  sizes.reserve(count > 0 ? count : 0);
  for (int i = 0; i < count; ++i) {
    cups_size_t size;
    // An entry that cannot be read is left out, so the list may be shorter than `count`.
    if (!cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size)) continue;
    std::string_view name = size.media;
    sizes.push_back({std::string(name), millimetres(size.width), millimetres(size.length),
                     name.ends_with(kBorderless)});
  }
  return sizes;
}

std::optional<MediaSize> defaultMedia(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  // media-col-default carries the size itself; cupsGetDestMediaDefault can name a size the
  // destination does not have when only borderless variants exist (label printers).
  if (auto* col = cupsFindDestDefault(http, dest, info, "media-col")) {
    if (auto* collection = ippGetCollection(col, 0)) {
      if (auto* sizeAttr = ippFindAttribute(collection, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
        auto* sides = ippGetCollection(sizeAttr, 0);
        auto* x = ippFindAttribute(sides, "x-dimension", IPP_TAG_INTEGER);
        auto* y = ippFindAttribute(sides, "y-dimension", IPP_TAG_INTEGER);
        if (x && y) {
          const char* name = nullptr;
          if (auto* media = cupsFindDestDefault(http, dest, info, "media")) {
            name = ippGetString(media, 0, nullptr);
          }
          return MediaSize{name ? name : "", millimetres(ippGetInteger(x, 0)),
                           millimetres(ippGetInteger(y, 0)), false};
        }
      }
    }
  }
  // Without usable sides in media-col the name alone must do: the PWG table gives its size, and a
  // name it does not know yields no default.
  if (auto* media = cupsFindDestDefault(http, dest, info, "media")) {
    if (const char* name = ippGetString(media, 0, nullptr)) {
      if (auto* pwg = pwgMediaForPWG(name)) {
        return MediaSize{name, millimetres(pwg->width), millimetres(pwg->length), false};
      }
    }
  }
  return std::nullopt;
}

std::string displayName(const MediaSize& size) {
  std::string_view base = size.media;
  // Cut first: otherwise the last underscore below would lead to "borderless" and not to the
  // dimensions.
  if (base.ends_with(kBorderless)) base.remove_suffix(kBorderless.size());
  std::string name;
  std::string baseText(base);
  auto* pwg = pwgMediaForPWG(baseText.c_str());
  // Standard sizes have a common name ("A4", "Letter", "Env10"); self-describing custom names
  // and bare dimensions ("4x6") are better shown with their unit.
  if (pwg && pwg->ppd && std::isalpha(static_cast<unsigned char>(pwg->ppd[0])) &&
      !base.starts_with("custom_")) {
    name = pwg->ppd;
  } else {
    // The dimensions follow the last underscore: "na_index-4x6_4x6in" gives "4x6in", shown as "4 x
    // 6 in".
    auto underscore = base.rfind('_');
    name = sidesText(underscore == std::string_view::npos ? base : base.substr(underscore + 1));
  }
  if (name.empty()) name = fmt::format("{:g} x {:g} mm", size.width, size.height);
  if (size.borderless) name += " (Borderless)";
  return name;
}

std::string mediaForPage(const std::vector<MediaSize>& supported, double width, double height) {
  for (const auto& size : supported) {
    // The first match in CUPS's order wins, and the sides are not swapped: a page of 210.4 x 296.5
    // takes a 210 x 297 media, one of 297 x 210 does not.
    if (std::fabs(size.width - width) <= 1.0 && std::fabs(size.height - height) <= 1.0) {
      return size.media;
    }
  }
  return fmt::format("Custom.{:g}x{:g}mm", width, height);
}

}  // namespace tovra::hosts::cups
