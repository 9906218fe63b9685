// Paper sizes of a destination: listing, naming, and choosing one for a page size.
#pragma once

#include <cups/cups.h>

#include <optional>
#include <string>
#include <vector>

namespace tovra::hosts::cups {

struct MediaSize {
  std::string media;  // CUPS's own name, usable as the "media" job option
  double width = 0;   // millimetres
  double height = 0;
  bool borderless = false;
};

// Every media the destination supports, in CUPS's order.
std::vector<MediaSize> supportedMedia(http_t* http, cups_dest_t* dest, cups_dinfo_t* info);

// The destination's default media size, when CUPS tells one.
std::optional<MediaSize> defaultMedia(http_t* http, cups_dest_t* dest, cups_dinfo_t* info);

// A name for people: the common name of a standard size ("A4", "Letter"), else the size in the
// unit of the media name ("4 x 6 in", "50.8 x 25.4 mm"); " (Borderless)" for sizes without
// margins.
std::string displayName(const MediaSize& size);

// The "media" job option for a page of width x height millimetres: the first supported media
// whose sides are both within 1 mm, else the custom size "Custom.WxHmm".
std::string mediaForPage(const std::vector<MediaSize>& supported, double width, double height);

}  // namespace tovra::hosts::cups
