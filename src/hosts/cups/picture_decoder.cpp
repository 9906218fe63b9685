#include "hosts/cups/picture_decoder.hpp"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/printing/channel_error.hpp"
#include "hosts/common/image_format.hpp"

namespace tovra::hosts::cups {

using printing::Picture;

namespace {

[[noreturn]] void badImage(std::string_view why) {
  throw printing::ChannelError(
      "bad-image", "The image cannot be decoded (" + std::string(why) + "); nothing was printed");
}

Picture png(std::span<const std::uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    badImage(image.message);
  const bool colour = image.format & PNG_FORMAT_FLAG_COLOR;
  const bool alpha = image.format & PNG_FORMAT_FLAG_ALPHA;
  image.format = colour ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB)
                        : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
  Picture picture{
      image.width, image.height, static_cast<int>(PNG_IMAGE_SAMPLE_CHANNELS(image.format)), {}};
  picture.samples.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.samples.data(), 0, nullptr)) {
    const std::string why = image.message;
    png_image_free(&image);
    badImage(why);
  }
  return picture;
}

// libjpeg reports errors by a callback that must not return: it jumps back here.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

Picture jpeg(std::span<const std::uint8_t> bytes) {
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
  samples.clear();
  JDIMENSION width = 0, height = 0;
  int channels = 0;
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    samples = {};
    badImage(errors.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  width = info.output_width;
  height = info.output_height;
  channels = info.output_components;
  samples.resize(static_cast<std::size_t>(width) * height * channels);
  while (info.output_scanline < height) {
    JSAMPROW row =
        samples.data() + static_cast<std::size_t>(info.output_scanline) * width * channels;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return {width, height, channels, std::exchange(samples, {})};
}

struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

Picture gif(std::span<const std::uint8_t> bytes) {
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
  if (!file) badImage(GifErrorString(error));
  if (DGifSlurp(file.get()) != GIF_OK || file->ImageCount < 1)
    badImage(GifErrorString(file->Error));

  // The first frame on the logical screen, which starts transparent (white on paper).
  const SavedImage& frame = file->SavedImages[0];
  const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : file->SColorMap;
  if (!map) badImage("no colour map");
  GraphicsControlBlock control{};
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(file.get(), 0, &control);
  const std::size_t width = file->SWidth, height = file->SHeight;
  Picture picture{width, height, 4, std::vector<std::uint8_t>(width * height * 4, 0)};
  const auto& desc = frame.ImageDesc;
  for (int y = 0; y < desc.Height; ++y) {
    for (int x = 0; x < desc.Width; ++x) {
      const std::size_t px = desc.Left + x, py = desc.Top + y;
      if (px >= width || py >= height) continue;
      const int index = frame.RasterBits[y * desc.Width + x];
      if (index == control.TransparentColor || index >= map->ColorCount) continue;
      auto* out = picture.samples.data() + (py * width + px) * 4;
      out[0] = map->Colors[index].Red;
      out[1] = map->Colors[index].Green;
      out[2] = map->Colors[index].Blue;
      out[3] = 255;
    }
  }
  return picture;
}

Picture tiff(std::span<const std::uint8_t> bytes) {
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
  std::unique_ptr<TIFF, void (*)(TIFF*)> file(
      TIFFClientOpen("image", "rm", &reader, read, write, seek, close, size, noMap, noUnmap),
      TIFFClose);
  if (!file) badImage("not a readable TIFF file");
  std::uint32_t width = 0, height = 0;
  TIFFGetField(file.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(file.get(), TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0) badImage("no pixels");
  std::vector<std::uint32_t> abgr(static_cast<std::size_t>(width) * height);
  if (!TIFFReadRGBAImageOriented(file.get(), width, height, abgr.data(), ORIENTATION_TOPLEFT, 0))
    badImage("its pixels cannot be read");
  Picture picture{width, height, 4, std::vector<std::uint8_t>(abgr.size() * 4)};
  for (std::size_t i = 0; i < abgr.size(); ++i) {
    picture.samples[i * 4] = TIFFGetR(abgr[i]);
    picture.samples[i * 4 + 1] = TIFFGetG(abgr[i]);
    picture.samples[i * 4 + 2] = TIFFGetB(abgr[i]);
    picture.samples[i * 4 + 3] = TIFFGetA(abgr[i]);
  }
  return picture;
}

}  // namespace

Picture decodePicture(std::span<const std::uint8_t> image) {
  const auto type = imageType(image);
  if (!type) badImage("not a " + std::string(kAcceptedImages) + " image");
  Picture picture;
  if (*type == "image/png")
    picture = png(image);
  else if (*type == "image/jpeg")
    picture = jpeg(image);
  else if (*type == "image/gif")
    picture = gif(image);
  else
    picture = tiff(image);
  if (picture.width == 0 || picture.height == 0) badImage("no pixels");
  return picture;
}

}  // namespace tovra::hosts::cups
