// What the host needs to lay an image onto a destination's page in its own dots: the media to
// ask for, the resolution and margins of that media, whether the printer prints colour, and
// whether its driver takes CUPS raster as it is. All from the destination's IPP attributes.
#pragma once

#include <cups/cups.h>

#include <string>
#include <vector>

#include "engine/printing/label_page.hpp"
#include "hosts/cups/media.hpp"

namespace tovra::hosts::cups {

struct LabelTarget {
  std::string media;  // the "media" job option
  printing::PageGeometry geometry;
  // The driver reads CUPS raster: the prepared page goes to it without any filter between.
  bool takesRaster = false;
};

// The media for a page of width x height millimetres: a landscape page (wider than high) whose
// size the printer offers in portrait form takes the portrait media (the image is then turned
// to it); otherwise the media as mediaForPage chooses it.
std::string mediaForLabel(const std::vector<MediaSize>& supported, double width, double height);

// The target for a page of width x height millimetres on `dest`: the resolution is the printer's
// default ("printer-resolution-default"; 203 dpi, the common label resolution, when it names
// none), colour from "color-supported", the size and margins those of the chosen media (a custom
// size has the page's own and no margins).
LabelTarget labelTarget(http_t* http, cups_dest_t* dest, cups_dinfo_t* info,
                        const std::vector<MediaSize>& supported, double width, double height);

}  // namespace tovra::hosts::cups
