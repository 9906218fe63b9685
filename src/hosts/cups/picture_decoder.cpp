#include "hosts/cups/picture_decoder.hpp"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "engine/printing/channel_error.hpp"
#include "hosts/common/image_format.hpp"

namespace tovra::hosts::cups {

using printing::Picture;

namespace {

constexpr const char* kLargerThanDeclared = "it holds more pixels than its header declares";

[[noreturn]] void badImage(std::string_view why) {
  throw printing::ChannelError(
      "bad-image", "The image cannot be decoded (" + std::string(why) + "); nothing was printed");
}

struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

// The grey level of every value a pixel of a palette image, or of a grey image of fewer than 8
// bits, can take: transparency laid over white as greyRow does it. A palette index past the
// palette is opaque black, as libpng expands it.
void pixelLevels(png_structp png, png_infop info, int depth, std::uint8_t (&levels)[256]) {
  png_bytep alpha = nullptr;
  int transparent = 0;
  png_color_16p transparentGrey = nullptr;
  if (!png_get_tRNS(png, info, &alpha, &transparent, &transparentGrey)) {
    transparent = 0;
    transparentGrey = nullptr;
  }
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    const int top = (1 << depth) - 1;
    for (int i = 0; i < 256; ++i)
      levels[i] = static_cast<std::uint8_t>(i <= top ? i * 255 / top : 0);
    if (transparentGrey && transparentGrey->gray <= top) levels[transparentGrey->gray] = 255;
    return;
  }
  png_colorp palette = nullptr;
  int colours = 0;
  png_get_PLTE(png, info, &palette, &colours);
  for (int i = 0; i < 256; ++i) {
    std::uint8_t rgba[4] = {0, 0, 0, 255};
    if (i < colours) {
      rgba[0] = palette[i].red;
      rgba[1] = palette[i].green;
      rgba[2] = palette[i].blue;
    }
    if (i < transparent) rgba[3] = alpha[i];
    printing::greyRow(rgba, 4, 1, &levels[i]);
  }
}

// A row of pixels of `Depth` bits each (the first in a byte's highest bits) as grey levels, by the
// levels of each whole byte's pixels.
template <int Depth>
class PackedRow {
 public:
  explicit PackedRow(const std::uint8_t (&levels)[256]) {
    constexpr int mask = (1 << Depth) - 1;
    for (int byte = 0; byte < 256; ++byte) {
      for (int k = 0; k < kPerByte; ++k)
        spans_[byte][k] = levels[(byte >> (8 - Depth * (k + 1))) & mask];
    }
  }

  void operator()(const std::uint8_t* row, std::size_t width, std::uint8_t* grey) const {
    const std::size_t whole = width / kPerByte;
    for (std::size_t i = 0; i < whole; ++i, grey += kPerByte)
      std::memcpy(grey, spans_[row[i]], kPerByte);
    if (const std::size_t rest = width % kPerByte) std::memcpy(grey, spans_[row[whole]], rest);
  }

 private:
  static constexpr int kPerByte = 8 / Depth;
  std::uint8_t spans_[256][kPerByte];
};

// Grey rows of an indexed PNG row: a palette image's, or a grey image's of fewer than 8 bits.
struct IndexedRows {
  int depth = 8;
  std::uint8_t levels[256];
  std::optional<PackedRow<1>> ones;
  std::optional<PackedRow<2>> twos;
  std::optional<PackedRow<4>> fours;

  void prepare() {
    if (depth == 1) ones.emplace(levels);
    if (depth == 2) twos.emplace(levels);
    if (depth == 4) fours.emplace(levels);
  }

  void operator()(const std::uint8_t* row, std::size_t width, std::uint8_t* grey) const {
    if (ones) return (*ones)(row, width, grey);
    if (twos) return (*twos)(row, width, grey);
    if (fours) return (*fours)(row, width, grey);
    for (std::size_t x = 0; x < width; ++x)
      grey[x] = levels[row[x]];
  }
};

// Whether libpng corrects the levels of the file for sRGB: it has a gamma of its own, not within
// libpng's 5% of sRGB's (kept a little narrower here, so that no rounding of libpng's
// differs).
bool correctsGamma(png_structp png, png_infop info) {
  png_fixed_point gamma = 0;
  if (!png_get_gAMA_fixed(png, info, &gamma)) return false;
  const long long product = static_cast<long long>(gamma) * 22 / 10;  // times sRGB's 2.2
  return std::llabs(product - PNG_FP_1) >= 4000;
}

// What a PNG's decoding keeps across libpng's error jump: nothing on the stack changes after it.
struct PngReading {
  MemoryReader reader;
  Picture picture;
  std::vector<std::uint8_t> row;
  std::vector<png_bytep> rows;  // of an interlaced image
  IndexedRows indexed;
  std::string message = "not a readable PNG file";
  std::jmp_buf back;
};

// Decoded row by row into grey, so that the image's full samples are never held; an interlaced
// image, whose rows come in passes, is read whole first.
Picture png(std::span<const std::uint8_t> bytes, std::uint64_t declared,
            std::vector<std::uint8_t>& reuse) {
  auto reading = std::make_unique<PngReading>();
  reading->reader.bytes = bytes;
  reading->picture.samples = std::move(reuse);
  png_structp png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, reading.get(),
      [](png_structp png, png_const_charp message) {
        auto* self = static_cast<PngReading*>(png_get_error_ptr(png));
        self->message = message;
        std::longjmp(self->back, 1);
      },
      [](png_structp, png_const_charp) {});
  if (!png) badImage("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(reading->back)) {
    png_destroy_read_struct(&png, &info, nullptr);
    badImage(reading->message);
  }
  png_set_read_fn(png, &reading->reader, [](png_structp png, png_bytep into, png_size_t length) {
    auto* from = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (from->bytes.size() - from->at < length) png_error(png, "the file ends early");
    std::memcpy(into, from->bytes.data() + from->at, length);
    from->at += length;
  });
  png_read_info(png, info);
  if (std::uint64_t{png_get_image_width(png, info)} * png_get_image_height(png, info) > declared)
    png_error(png, kLargerThanDeclared);
  // A palette image, and a grey one of fewer than 8 bits, are read as they are packed, and each
  // value's grey level is found once (an index past the palette needs no check of its own, as
  // it has a level), unless the file has a gamma of its own for libpng to correct. Anything else
  // becomes 8-bit samples of grey or RGB, with alpha where the file has transparency, in sRGB.
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool indexed =
      (type == PNG_COLOR_TYPE_PALETTE || (type == PNG_COLOR_TYPE_GRAY && depth < 8)) &&
      !correctsGamma(png, info);
  if (indexed) {
    png_set_check_for_invalid_index(png, 0);
  } else {
    png_set_expand(png);
    png_set_strip_16(png);
  }
  png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  if (interlaced) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t width = png_get_image_width(png, info);
  const std::size_t height = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  if (indexed) {
    reading->indexed.depth = depth;
    pixelLevels(png, info, depth, reading->indexed.levels);
    reading->indexed.prepare();
  }
  auto toGrey = [&](const std::uint8_t* row, std::uint8_t* grey) {
    if (indexed)
      reading->indexed(row, width, grey);
    else
      printing::greyRow(row, channels, width, grey);
  };
  auto& picture = reading->picture;
  picture.width = width;
  picture.height = height;
  picture.channels = 1;
  picture.samples.resize(width * height);
  if (interlaced) {
    reading->row.resize(rowBytes * height);
    auto& rows = reading->rows;
    rows.resize(height);
    for (std::size_t y = 0; y < height; ++y)
      rows[y] = reading->row.data() + y * rowBytes;
    png_read_image(png, rows.data());
    for (std::size_t y = 0; y < height; ++y)
      toGrey(rows[y], picture.samples.data() + y * width);
  } else {
    reading->row.resize(rowBytes);
    for (std::size_t y = 0; y < height; ++y) {
      png_read_row(png, reading->row.data(), nullptr);
      toGrey(reading->row.data(), picture.samples.data() + y * width);
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return std::move(picture);
}

// A row of CMYK pixels as RGB, in place (the RGB row is the shorter): each ink takes its share
// of its colour's light and black of all three. Adobe's programs write the inks inverted (0 is
// full ink) and mark the file as theirs, which is how other readers take such files too.
void inksToRgb(std::uint8_t* row, std::size_t pixels, bool inverted) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* ink = row + i * 4;
    unsigned light[4];
    for (int k = 0; k < 4; ++k)
      light[k] = inverted ? ink[k] : 255u - ink[k];
    const unsigned black = light[3];
    for (int k = 0; k < 3; ++k)
      row[i * 3 + k] = static_cast<std::uint8_t>((light[k] * black + 127) / 255);
  }
}

// libjpeg reports errors by a callback that must not return: it jumps back here.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

Picture jpeg(std::span<const std::uint8_t> bytes, std::uint64_t declared,
             std::vector<std::uint8_t>& reuse) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = [](j_common_ptr common) {
    auto* self = reinterpret_cast<JpegErrors*>(common->err);
    self->manager.format_message(common, self->message);
    std::longjmp(self->back, 1);
  };
  errors.manager.output_message = [](j_common_ptr) {};
  // Only plain data lives across the jump: the picture is made after it.
  static thread_local std::vector<std::uint8_t> samples;
  static thread_local std::vector<std::uint8_t> row;
  samples = std::move(reuse);
  JDIMENSION width = 0, height = 0;
  int channels = 0;
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    samples = {};
    row = {};
    badImage(errors.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  jpeg_read_header(&info, TRUE);
  if (std::uint64_t{info.image_width} * info.image_height > declared) {
    jpeg_destroy_decompress(&info);
    samples = {};
    badImage(kLargerThanDeclared);
  }
  // libjpeg turns no CMYK into RGB: the inks are read as they are and mixed below.
  const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool invertedInks = inks && info.saw_Adobe_marker;
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : inks ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  width = info.output_width;
  height = info.output_height;
  channels = info.output_components;
  // Row by row into grey.
  samples.resize(static_cast<std::size_t>(width) * height);
  row.resize(static_cast<std::size_t>(width) * channels);
  while (info.output_scanline < height) {
    auto* grey = samples.data() + static_cast<std::size_t>(info.output_scanline) * width;
    JSAMPROW into = row.data();
    jpeg_read_scanlines(&info, &into, 1);
    if (inks) {
      inksToRgb(row.data(), width, invertedInks);
      printing::greyRow(row.data(), 3, width, grey);
    } else {
      printing::greyRow(row.data(), channels, width, grey);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  row = {};
  return {width, height, 1, std::exchange(samples, {})};
}

// giflib's text for an error, which it has not for every code.
std::string gifError(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "not a readable GIF file";
}

// The first frame on the logical screen, which starts transparent (white on paper). Only the
// records up to that frame are read, so that no later frame of an animation is ever held, and
// only the part of the frame on the screen is kept.
Picture gif(std::span<const std::uint8_t> bytes, std::uint64_t declared) {
  MemoryReader reader{bytes};
  int error = 0;
  auto read = [](GifFileType* file, GifByteType* into, int length) -> int {
    auto* from = static_cast<MemoryReader*>(file->UserData);
    const auto n = std::min<std::size_t>(length, from->bytes.size() - from->at);
    std::memcpy(into, from->bytes.data() + from->at, n);
    from->at += n;
    return static_cast<int>(n);
  };
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> file(
      DGifOpen(&reader, read, &error), [](GifFileType* f) { DGifCloseFile(f, nullptr); });
  if (!file) badImage(gifError(error));
  auto* gif = file.get();
  auto fail = [&] { badImage(gifError(gif->Error)); };

  GraphicsControlBlock control{};
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) fail();
    if (type == IMAGE_DESC_RECORD_TYPE) break;
    if (type != EXTENSION_RECORD_TYPE) badImage("no image");
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) fail();
    // The graphic control of the first frame (its transparent colour) is the last one before it.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4)
      DGifExtensionToGCB(block[0], block + 1, &control);
    while (block) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) fail();
    }
  }
  if (DGifGetImageDesc(gif) == GIF_ERROR) fail();
  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map) badImage("no colour map");
  const std::size_t width = gif->SWidth, height = gif->SHeight;
  if (width == 0 || height == 0 || desc.Width <= 0 || desc.Height <= 0) badImage("no pixels");
  if (std::uint64_t{width} * height > declared) badImage(kLargerThanDeclared);
  // Grey from the start: transparent dots are white paper.
  std::uint8_t levels[256];
  for (int i = 0; i < 256; ++i) {
    const GifColorType colour = i < map->ColorCount ? map->Colors[i] : GifColorType{255, 255, 255};
    const std::uint8_t rgb[3] = {colour.Red, colour.Green, colour.Blue};
    printing::greyRow(rgb, 3, 1, &levels[i]);
  }
  Picture picture{width, height, 1, std::vector<std::uint8_t>(width * height, 255)};
  std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
  auto place = [&](int y) {
    if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) fail();
    const std::size_t py = static_cast<std::size_t>(desc.Top) + y;
    if (py >= height) return;
    for (int x = 0; x < desc.Width; ++x) {
      const std::size_t px = static_cast<std::size_t>(desc.Left) + x;
      const int index = line[x];
      if (px >= width || index == control.TransparentColor || index >= map->ColorCount) continue;
      picture.samples[py * width + px] = levels[index];
    }
  };
  if (desc.Interlace) {
    // Four passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kStart[pass]; y < desc.Height; y += kStep[pass])
        place(y);
    }
  } else {
    for (int y = 0; y < desc.Height && static_cast<std::size_t>(desc.Top) + y < height; ++y)
      place(y);
  }
  return picture;
}

Picture tiff(std::span<const std::uint8_t> bytes, std::uint64_t declared) {
  MemoryReader reader{bytes};
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  auto read = [](thandle_t h, tdata_t into, tsize_t length) -> tsize_t {
    auto* from = static_cast<MemoryReader*>(h);
    const auto n =
        std::min<std::size_t>(length, from->bytes.size() - std::min(from->at, from->bytes.size()));
    std::memcpy(into, from->bytes.data() + from->at, n);
    from->at += n;
    return static_cast<tsize_t>(n);
  };
  auto write = [](thandle_t, tdata_t, tsize_t) -> tsize_t { return 0; };
  auto seek = [](thandle_t h, toff_t offset, int whence) -> toff_t {
    auto* from = static_cast<MemoryReader*>(h);
    const std::size_t base = whence == SEEK_CUR   ? from->at
                             : whence == SEEK_END ? from->bytes.size()
                                                  : 0;
    from->at = base + offset;
    return from->at;
  };
  auto close = [](thandle_t) -> int { return 0; };
  auto size = [](thandle_t h) -> toff_t { return static_cast<MemoryReader*>(h)->bytes.size(); };
  auto noMap = [](thandle_t, tdata_t*, toff_t*) -> int { return 0; };
  auto noUnmap = [](thandle_t, tdata_t, toff_t) {};
  // No buffer of libtiff's larger than the declared picture could need (16-bit RGBA in one strip),
  // whatever sizes a forged file gives its strips and tiles.
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                       TIFFOpenOptionsFree);
  if (!options) badImage("out of memory");
  constexpr std::uint64_t kBytesPerPixel = 8, kLeast = std::uint64_t{16} << 20;
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      options.get(),
      static_cast<tmsize_t>(std::min<std::uint64_t>(std::max(kLeast, declared * kBytesPerPixel),
                                                    std::numeric_limits<tmsize_t>::max())));
  std::unique_ptr<TIFF, void (*)(TIFF*)> file(
      TIFFClientOpenExt("image", "rm", &reader, read, write, seek, close, size, noMap, noUnmap,
                        options.get()),
      TIFFClose);
  if (!file) badImage("not a readable TIFF file");
  std::uint32_t width = 0, height = 0;
  TIFFGetField(file.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(file.get(), TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0) badImage("no pixels");
  if (std::uint64_t{width} * height > declared) badImage(kLargerThanDeclared);
  std::vector<std::uint32_t> abgr(static_cast<std::size_t>(width) * height);
  if (!TIFFReadRGBAImageOriented(file.get(), width, height, abgr.data(), ORIENTATION_TOPLEFT, 0))
    badImage("its pixels cannot be read");
  Picture picture{width, height, 1, std::vector<std::uint8_t>(abgr.size())};
  for (std::size_t i = 0; i < abgr.size(); ++i) {
    const std::uint8_t rgba[4] = {
        static_cast<std::uint8_t>(TIFFGetR(abgr[i])), static_cast<std::uint8_t>(TIFFGetG(abgr[i])),
        static_cast<std::uint8_t>(TIFFGetB(abgr[i])), static_cast<std::uint8_t>(TIFFGetA(abgr[i]))};
    printing::greyRow(rgba, 4, 1, &picture.samples[i]);
  }
  return picture;
}

}  // namespace

Picture decodePicture(std::span<const std::uint8_t> image, std::vector<std::uint8_t> reuse) {
  const auto type = imageType(image);
  if (!type) badImage("not a " + std::string(kAcceptedImages) + " image");
  // The print's room, and the limit on pictures, were judged by the size the header declares:
  // a picture is decoded only as far as that size holds.
  const auto size = declaredImageSize(image);
  if (!size) badImage("its header tells no size");
  const std::uint64_t declared = size->pixels();
  Picture picture;
  if (*type == "image/png")
    picture = png(image, declared, reuse);
  else if (*type == "image/jpeg")
    picture = jpeg(image, declared, reuse);
  else if (*type == "image/gif")
    picture = gif(image, declared);
  else
    picture = tiff(image, declared);
  if (picture.width == 0 || picture.height == 0) badImage("no pixels");
  return picture;
}

}  // namespace tovra::hosts::cups
