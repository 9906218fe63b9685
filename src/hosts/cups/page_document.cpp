#include "hosts/cups/page_document.hpp"

#include <cups/raster.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstring>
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

// A row of a 1-bit page as bits, the first dot in the highest bit: `Black` sets the bits of black
// dots (below 128) and leaves the padding clear, otherwise the bits of white dots and the padding.
template <bool Black>
void packDots(const std::uint8_t* dots, std::size_t width, unsigned char* bits) {
  const std::size_t whole = width / 8;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight dots at a time: each dot's top bit moved to the bottom of its byte, then all eight
    // gathered into the top byte by one multiplication, the first dot highest.
    for (std::size_t i = 0; i < whole; ++i, dots += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, dots, sizeof eight);
      if constexpr (Black) eight = ~eight;
      eight = (eight >> 7) & 0x0101010101010101u;
      bits[i] = static_cast<unsigned char>((eight * 0x8040201008040201u) >> 56);
    }
  } else {
    for (std::size_t i = 0; i < whole; ++i, dots += 8) {
      unsigned byte = 0;
      for (int k = 0; k < 8; ++k)
        byte = (byte << 1) | ((dots[k] < 128) == Black);
      bits[i] = static_cast<unsigned char>(byte);
    }
  }
  if (const std::size_t rest = width % 8) {
    unsigned byte = 0;
    for (std::size_t k = 0; k < 8; ++k)
      byte = (byte << 1) | (k < rest ? (dots[k] < 128) == Black : !Black);
    bits[whole] = static_cast<unsigned char>(byte);
  }
}

// What libpng's error callback leaves behind before it jumps back.
struct PngWriting {
  Bytes out;
  std::vector<unsigned char> line;
  std::jmp_buf back;
};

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
    if (page.oneBit)
      packDots<true>(dots, page.size.width, line.data());
    else
      std::copy_n(dots, page.size.width, line.begin());
    if (cupsRasterWritePixels(raster.get(), line.data(), header.cupsBytesPerLine) !=
        header.cupsBytesPerLine) {
      cannotWrite("CUPS raster");
    }
  }
  raster.reset();
  return out;
}

Bytes pngDocument(const LabelPage& page) {
  // A 1-bit page as a 1-bit PNG, eight times less to compress; zlib's fastest level, since the
  // page goes straight to the scheduler on this machine.
  auto writing = std::make_unique<PngWriting>();
  png_structp png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, writing.get(),
      [](png_structp png, png_const_charp) {
        std::longjmp(static_cast<PngWriting*>(png_get_error_ptr(png))->back, 1);
      },
      [](png_structp, png_const_charp) {});
  if (!png) cannotWrite("PNG");
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(writing->back)) {
    png_destroy_write_struct(&png, &info);
    cannotWrite("PNG");
  }
  png_set_write_fn(
      png, writing.get(),
      [](png_structp png, png_bytep data, png_size_t length) {
        auto& out = static_cast<PngWriting*>(png_get_io_ptr(png))->out;
        out.insert(out.end(), data, data + length);
      },
      nullptr);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  const auto width = static_cast<png_uint_32>(page.size.width);
  const auto height = static_cast<png_uint_32>(page.size.height);
  png_set_IHDR(png, info, width, height, page.oneBit ? 1 : 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  writing->line.resize(page.oneBit ? (page.size.width + 7) / 8 : 0);
  for (std::size_t y = 0; y < page.size.height; ++y) {
    const auto* dots = page.grey.data() + y * page.size.width;
    if (page.oneBit) {
      // In a grey PNG of 1 bit a set bit is white.
      packDots<false>(dots, page.size.width, writing->line.data());
      png_write_row(png, writing->line.data());
    } else {
      png_write_row(png, dots);
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(writing->out);
}

}  // namespace tovra::hosts::cups
