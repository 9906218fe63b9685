#include "hosts/cups/page_document.hpp"

#include <cups/raster.h>
#include <png.h>

#include <cmath>
#include <memory>

#include "engine/printing/channel_error.hpp"

namespace tovra::hosts::cups {

using printing::Bytes;
using printing::LabelPage;

namespace {

unsigned points(int hundredths) {
  return static_cast<unsigned>(std::lround(hundredths * 72.0 / 2540));
}

[[noreturn]] void cannotWrite(std::string_view what) {
  throw printing::ChannelError("cups-error", "The page could not be written as " +
                                                 std::string(what) + "; nothing was printed");
}

}  // namespace

Bytes rasterDocument(const LabelPage& page, const printing::PageGeometry& geometry, int copies) {
  Bytes out;
  auto write = [](void* context, unsigned char* buffer, std::size_t length) -> ssize_t {
    auto* bytes = static_cast<Bytes*>(context);
    bytes->insert(bytes->end(), buffer, buffer + length);
    return static_cast<ssize_t>(length);
  };
  std::unique_ptr<cups_raster_t, void (*)(cups_raster_t*)> raster(
      cupsRasterOpenIO(write, &out, CUPS_RASTER_WRITE_COMPRESSED), cupsRasterClose);
  if (!raster) cannotWrite("CUPS raster");

  cups_page_header2_t header{};
  header.HWResolution[0] = geometry.xDpi;
  header.HWResolution[1] = geometry.yDpi;
  header.PageSize[0] = points(geometry.width);
  header.PageSize[1] = points(geometry.height);
  header.cupsPageSize[0] = static_cast<float>(geometry.width * 72.0 / 2540);
  header.cupsPageSize[1] = static_cast<float>(geometry.height * 72.0 / 2540);
  header.Margins[0] = points(geometry.left);
  header.Margins[1] = points(geometry.bottom);
  header.ImagingBoundingBox[0] = points(geometry.left);
  header.ImagingBoundingBox[1] = points(geometry.bottom);
  header.ImagingBoundingBox[2] = points(geometry.width - geometry.right);
  header.ImagingBoundingBox[3] = points(geometry.height - geometry.top);
  header.NumCopies = static_cast<unsigned>(copies);
  header.cupsWidth = static_cast<unsigned>(page.size.width);
  header.cupsHeight = static_cast<unsigned>(page.size.height);
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsNumColors = 1;
  header.cupsBitsPerColor = page.oneBit ? 1 : 8;
  header.cupsBitsPerPixel = header.cupsBitsPerColor;
  // Black dots are set bits (K); grey keeps white as 255 (sW).
  header.cupsColorSpace = page.oneBit ? CUPS_CSPACE_K : CUPS_CSPACE_SW;
  header.cupsBytesPerLine =
      page.oneBit ? static_cast<unsigned>((page.size.width + 7) / 8) : header.cupsWidth;
  if (!cupsRasterWriteHeader2(raster.get(), &header)) cannotWrite("CUPS raster");

  std::vector<unsigned char> line(header.cupsBytesPerLine);
  for (std::size_t y = 0; y < page.size.height; ++y) {
    const auto* dots = page.grey.data() + y * page.size.width;
    if (page.oneBit) {
      std::fill(line.begin(), line.end(), 0);
      for (std::size_t x = 0; x < page.size.width; ++x)
        if (dots[x] == 0) line[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    } else {
      std::copy_n(dots, page.size.width, line.begin());
    }
    if (cupsRasterWritePixels(raster.get(), line.data(), header.cupsBytesPerLine) !=
        header.cupsBytesPerLine) {
      cannotWrite("CUPS raster");
    }
  }
  raster.reset();
  return out;
}

Bytes pngDocument(const LabelPage& page) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(page.size.width);
  image.height = static_cast<png_uint_32>(page.size.height);
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, page.grey.data(), 0, nullptr))
    cannotWrite("PNG");
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, page.grey.data(), 0, nullptr))
    cannotWrite("PNG");
  out.resize(size);
  return out;
}

}  // namespace tovra::hosts::cups
