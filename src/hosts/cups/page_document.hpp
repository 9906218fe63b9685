// The prepared page as a document the print system passes through as it is: CUPS raster for a
// driver that takes it (its filter reads the dots as they are, with nothing rescaled or shifted),
// else a PNG that is printed at the printer's resolution ("ppi").
#pragma once

#include "engine/printing/channel_value.hpp"
#include "engine/printing/label_page.hpp"

namespace tovra::hosts::cups {

// One page of CUPS raster (1-bit black for a 1-bit page, else 8-bit grey) for `geometry`, with
// `copies` asked of the driver.
printing::Bytes rasterDocument(const printing::LabelPage& page,
                               const printing::PageGeometry& geometry, int copies);

// The page as an 8-bit grey PNG (a 1-bit page holds only black and white).
printing::Bytes pngDocument(const printing::LabelPage& page);

}  // namespace tovra::hosts::cups
