// Images decoded into pixels with the system's own libraries (libpng, libjpeg-turbo, giflib,
// libtiff), so that the host can lay them onto the page itself.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/printing/label_page.hpp"

namespace tovra::hosts::cups {

// The first picture of a PNG, JPEG, GIF or TIFF image, as 8-bit grey (printing::greyRow: alpha
// laid over white), made row by row where the format allows. A file that does not decode is a host
// error "bad-image", and so is one whose header declares no size (hosts::declaredImageSize) or
// fewer pixels than it holds: the print's room was judged by that size. The samples are written
// into `reuse` where it has room (every sample is written).
printing::Picture decodePicture(std::span<const std::uint8_t> image,
                                std::vector<std::uint8_t> reuse = {});

}  // namespace tovra::hosts::cups
