#include "hosts/cups/picture_decoder.hpp"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/printing/channel_error.hpp"
#include "hosts/common/image_format.hpp"

namespace tovra::hosts::cups {
namespace {

// An odd width, so that rows of 1, 2 and 4 bits end inside a byte.
constexpr std::size_t kWidth = 13;
constexpr std::size_t kHeight = 5;

// What a test PNG holds: its colour type and depth, one sample value per pixel (a palette
// index, a grey level in the file's depth) or 3 or 4 per pixel for RGB(A).
struct Encoding {
  int type = PNG_COLOR_TYPE_GRAY;
  int depth = 8;
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;
  std::optional<png_uint_16> transparentGrey;
  std::optional<double> gamma;
  bool interlaced = false;
  std::vector<std::uint8_t> samples;
};

struct Written {
  std::vector<std::uint8_t> out;
  std::jmp_buf back;
};

std::vector<std::uint8_t> encode(const Encoding& e) {
  Written written;
  png_structp png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, &written,
      [](png_structp png, png_const_charp) {
        std::longjmp(static_cast<Written*>(png_get_error_ptr(png))->back, 1);
      },
      nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(written.back)) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("the test image could not be written");
  }
  png_set_write_fn(
      png, &written,
      [](png_structp png, png_bytep data, png_size_t length) {
        auto& out = static_cast<Written*>(png_get_io_ptr(png))->out;
        out.insert(out.end(), data, data + length);
      },
      nullptr);
  png_set_check_for_invalid_index(png, 0);
  png_set_IHDR(png, info, kWidth, kHeight, e.depth, e.type,
               e.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  if (!e.palette.empty())
    png_set_PLTE(png, info, e.palette.data(), static_cast<int>(e.palette.size()));
  if (!e.paletteAlpha.empty())
    png_set_tRNS(png, info, e.paletteAlpha.data(), static_cast<int>(e.paletteAlpha.size()),
                 nullptr);
  if (e.transparentGrey) {
    png_color_16 grey{};
    grey.gray = *e.transparentGrey;
    png_set_tRNS(png, info, nullptr, 0, &grey);
  }
  if (e.gamma) png_set_gAMA(png, info, *e.gamma);
  png_write_info(png, info);
  if (e.depth < 8) png_set_packing(png);
  const std::size_t perRow = e.samples.size() / kHeight;
  std::vector<png_bytep> rows(kHeight);
  for (std::size_t y = 0; y < kHeight; ++y)
    rows[y] = const_cast<png_bytep>(e.samples.data() + y * perRow);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return written.out;
}

// Each pixel's value among `count`, in a pattern that differs along rows and columns.
std::vector<std::uint8_t> pattern(int count) {
  std::vector<std::uint8_t> values(kWidth * kHeight);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<std::uint8_t>((i % kWidth + 3 * (i / kWidth)) % count);
  return values;
}

// `values` as samples: each value replaced by its `channels` samples in `colours`.
std::vector<std::uint8_t> samplesOf(const std::vector<std::uint8_t>& values,
                                    const std::vector<std::vector<std::uint8_t>>& colours) {
  std::vector<std::uint8_t> samples;
  for (auto v : values)
    samples.insert(samples.end(), colours[v].begin(), colours[v].end());
  return samples;
}

// The picture's grey levels; decoded into a used buffer, larger and black all over, when
// `reusing`.
std::vector<std::uint8_t> decoded(const Encoding& e, bool reusing = false) {
  auto picture =
      decodePicture(encode(e), reusing ? std::vector<std::uint8_t>(4 * kWidth * kHeight, 0)
                                       : std::vector<std::uint8_t>{});
  EXPECT_EQ(picture.width, kWidth);
  EXPECT_EQ(picture.height, kHeight);
  EXPECT_EQ(picture.channels, 1);
  return picture.samples;
}

// One picture in every packing a PNG offers decodes to the same grey levels: palettes of 1 to
// 8 bits (with transparency, and an index past the palette), grey of 1 to 16 bits, RGB and
// RGBA, interlaced or not.
TEST(PictureDecoderTest, EveryPackingOfOnePictureGivesItsGreyLevels) {
  // Four colours: black, white, a red and a half-transparent blue (over white paper).
  const std::vector<png_color> palette = {{0, 0, 0}, {255, 255, 255}, {200, 30, 30}, {0, 0, 255}};
  const std::vector<png_byte> alpha = {255, 255, 255, 128};
  const std::vector<std::vector<std::uint8_t>> rgba = {
      {0, 0, 0, 255}, {255, 255, 255, 255}, {200, 30, 30, 255}, {0, 0, 255, 128}};
  std::vector<std::uint8_t> levels(4);
  for (int i = 0; i < 4; ++i)
    printing::greyRow(rgba[i].data(), 4, 1, &levels[i]);
  const auto four = pattern(4);
  const auto expected = samplesOf(four, {{levels[0]}, {levels[1]}, {levels[2]}, {levels[3]}});

  struct Case {
    std::string name;
    Encoding encoding;
  };
  std::vector<Case> cases;
  for (int depth : {2, 4, 8}) {
    cases.push_back({"palette of " + std::to_string(depth) + " bits",
                     {PNG_COLOR_TYPE_PALETTE, depth, palette, alpha, {}, {}, false, four}});
  }
  cases.push_back({"interlaced palette of 2 bits",
                   {PNG_COLOR_TYPE_PALETTE, 2, palette, alpha, {}, {}, true, four}});
  cases.push_back({"RGBA", {PNG_COLOR_TYPE_RGBA, 8, {}, {}, {}, {}, false, samplesOf(four, rgba)}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decoded(c.encoding), expected);
    EXPECT_EQ(decoded(c.encoding, true), expected);
  }

  // Two and four grey levels, in every depth that holds them; a transparent grey is white.
  const auto two = pattern(2);
  for (int depth : {1, 2, 4, 8}) {
    SCOPED_TRACE("grey of " + std::to_string(depth) + " bits");
    const int top = (1 << depth) - 1;
    auto samples = two;
    for (auto& s : samples)
      s = static_cast<std::uint8_t>(s * top);
    EXPECT_EQ(decoded({PNG_COLOR_TYPE_GRAY, depth, {}, {}, {}, {}, depth == 1, samples}),
              samplesOf(two, {{0}, {255}}));
    EXPECT_EQ(decoded({PNG_COLOR_TYPE_GRAY, depth, {}, {}, 0, {}, false, samples}),
              samplesOf(two, {{255}, {255}}));
  }
  {
    SCOPED_TRACE("grey of 2 and 16 bits, four levels");
    const auto fourGreys = samplesOf(four, {{0}, {1}, {2}, {3}});
    EXPECT_EQ(decoded({PNG_COLOR_TYPE_GRAY, 2, {}, {}, {}, {}, false, fourGreys}),
              samplesOf(four, {{0}, {85}, {170}, {255}}));
    const auto wide = samplesOf(four, {{0, 0}, {0x55, 0x55}, {0xaa, 0xaa}, {0xff, 0xff}});
    EXPECT_EQ(decoded({PNG_COLOR_TYPE_GRAY, 16, {}, {}, {}, {}, false, wide}),
              samplesOf(four, {{0}, {85}, {170}, {255}}));
  }
  {
    SCOPED_TRACE("an index past the palette");
    auto pastTheEnd = four;
    pastTheEnd[0] = 7;
    auto levelsPast = expected;
    levelsPast[0] = 0;
    EXPECT_EQ(decoded({PNG_COLOR_TYPE_PALETTE, 4, palette, alpha, {}, {}, false, pastTheEnd}),
              levelsPast);
  }
}

// A file's own gamma is corrected alike, whether its colours are a palette's, grey levels of a
// few bits, or full samples.
TEST(PictureDecoderTest, AFilesGammaIsCorrectedInEveryPacking) {
  const std::vector<png_color> palette = {{0, 0, 0}, {64, 64, 64}, {128, 20, 200}, {250, 250, 250}};
  const std::vector<std::vector<std::uint8_t>> rgb = {
      {0, 0, 0}, {64, 64, 64}, {128, 20, 200}, {250, 250, 250}};
  const auto four = pattern(4);
  const Encoding full{PNG_COLOR_TYPE_RGB, 8, {}, {}, {}, 1.0, false, samplesOf(four, rgb)};
  const auto expected = decoded(full);
  auto plain = full;
  plain.gamma.reset();
  ASSERT_NE(decoded(plain), expected) << "a linear gamma changes the levels";
  EXPECT_EQ(decoded({PNG_COLOR_TYPE_PALETTE, 2, palette, {}, {}, 1.0, false, four}), expected);
  // The gamma many programs write, sRGB's own, changes nothing.
  for (auto& encoding :
       {plain, Encoding{PNG_COLOR_TYPE_RGB, 8, {}, {}, {}, 1 / 2.2, false, samplesOf(four, rgb)}}) {
    EXPECT_EQ(decoded({PNG_COLOR_TYPE_PALETTE, 2, palette, {}, {}, 1 / 2.2, false, four}),
              decoded(encoding));
  }

  const auto greys = samplesOf(four, {{0}, {1}, {2}, {3}});
  const auto wide = samplesOf(four, {{0}, {85}, {170}, {255}});
  EXPECT_EQ(decoded({PNG_COLOR_TYPE_GRAY, 2, {}, {}, {}, 1.0, false, greys}),
            decoded({PNG_COLOR_TYPE_GRAY, 8, {}, {}, {}, 1.0, false, wide}));
}

// A JPEG of `channels` samples per pixel (grey, RGB or CMYK) at the best quality. libjpeg marks
// a CMYK file as Adobe's, whose inks are inverted (0 is full ink).
std::vector<std::uint8_t> jpegOf(const std::vector<std::uint8_t>& samples, int channels) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = kWidth;
  info.image_height = kHeight;
  info.input_components = channels;
  info.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < kHeight) {
    auto* row = const_cast<JSAMPLE*>(samples.data() + info.next_scanline * kWidth * channels);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

// JPEGs, grey, colour and CMYK, decode to grey levels near their samples', alike into a used
// buffer.
TEST(PictureDecoderTest, AJpegDecodesToItsGreyLevels) {
  const auto two = pattern(2);
  const auto grey = samplesOf(two, {{0}, {255}});
  const auto colour = samplesOf(two, {{0, 0, 0}, {255, 255, 255}});
  const auto inks = samplesOf(two, {{255, 255, 255, 0}, {255, 255, 255, 255}});
  for (const auto& image : {jpegOf(grey, 1), jpegOf(colour, 3), jpegOf(inks, 4)}) {
    const auto fresh = decodePicture(image);
    ASSERT_EQ(fresh.samples.size(), grey.size());
    for (std::size_t i = 0; i < grey.size(); ++i)
      EXPECT_NEAR(fresh.samples[i], grey[i], 64) << i;
    EXPECT_EQ(decodePicture(image, std::vector<std::uint8_t>(4 * grey.size(), 128)).samples,
              fresh.samples);
  }
}

// `samples` (RGB) as a GIF written by netpbm's ppmtogif, with its `options`.
std::vector<std::uint8_t> gifOf(const std::vector<std::uint8_t>& samples,
                                const std::string& options) {
  const auto ppm = std::filesystem::temp_directory_path() /
                   ("tovra-decoder-" + std::to_string(getpid()) + ".ppm");
  std::ofstream(ppm, std::ios::binary) << "P6\n"
                                       << kWidth << " " << kHeight << "\n255\n"
                                       << std::string(samples.begin(), samples.end());
  FILE* pipe = popen(("ppmtogif " + options + " " + ppm.string() + " 2>/dev/null").c_str(), "r");
  std::vector<std::uint8_t> gif;
  char chunk[4096];
  while (auto n = pipe ? fread(chunk, 1, sizeof chunk, pipe) : 0)
    gif.insert(gif.end(), chunk, chunk + n);
  if (pipe) pclose(pipe);
  std::filesystem::remove(ppm);
  return gif;
}

// A GIF's first frame, interlaced or not, with a transparent colour (white paper), and only
// the first frame of an animation.
TEST(PictureDecoderTest, AGifGivesTheGreyOfItsFirstFrame) {
  const auto four = pattern(4);
  const auto rgb = samplesOf(four, {{0, 0, 0}, {255, 255, 255}, {200, 30, 30}, {0, 0, 255}});
  std::vector<std::uint8_t> levels(4);
  const std::uint8_t colours[4][3] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 30}, {0, 0, 255}};
  for (int i = 0; i < 4; ++i)
    printing::greyRow(colours[i], 3, 1, &levels[i]);
  const auto expected = samplesOf(four, {{levels[0]}, {levels[1]}, {levels[2]}, {levels[3]}});
  for (const std::string options : {"", "-interlace"}) {
    SCOPED_TRACE(options);
    const auto gif = gifOf(rgb, options);
    ASSERT_FALSE(gif.empty()) << "ppmtogif (netpbm) is missing";
    EXPECT_EQ(decodePicture(gif).samples, expected);
  }
  auto transparentRed = expected;
  for (std::size_t i = 0; i < four.size(); ++i)
    if (four[i] == 2) transparentRed[i] = 255;
  EXPECT_EQ(decodePicture(gifOf(rgb, "-transparent=rgb:c8/1e/1e")).samples, transparentRed);

  // A second frame after the first, cut short, is never read.
  auto animation = gifOf(rgb, "");
  ASSERT_EQ(animation.back(), 0x3b);
  animation.pop_back();
  const auto frame = std::find(animation.begin() + 13 + 3 * 4, animation.end(), 0x2c);
  ASSERT_NE(frame, animation.end());
  const std::vector<std::uint8_t> second(frame, animation.end() - 4);
  animation.insert(animation.end(), second.begin(), second.end());
  EXPECT_EQ(decodePicture(animation).samples, expected);

  // A frame of 2 x 1 pixels (black, white) on a screen of 1 x 1: what lies on the screen.
  const std::vector<std::uint8_t> largeFrame = {
      0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0, 1, 0, 0x80, 0, 0, 0,    0,    0, 0xff, 0xff,
      0xff, 0x2c, 0,    0,    0,    0,    2, 0, 1, 0, 0,    2, 2, 0x44, 0x0a, 0, 0x3b};
  const auto onScreen = decodePicture(largeFrame);
  EXPECT_EQ(onScreen.width * onScreen.height, 1u);
  EXPECT_EQ(onScreen.samples, std::vector<std::uint8_t>{0});
}

// A JPEG with stray bytes between its segments, which libjpeg passes over, declares the size it
// decodes to; a picture is never decoded past what its header declares, and one whose header
// declares nothing is not decoded at all.
TEST(PictureDecoderTest, APictureDecodesOnlyAsLargeAsItsHeaderDeclares) {
  const auto grey = samplesOf(pattern(2), {{0}, {255}});
  auto damaged = jpegOf(grey, 1);
  const std::uint8_t stray[] = {0x12, 0x34, 0xff, 0x00, 0x56};
  damaged.insert(damaged.begin() + 20, std::begin(stray), std::end(stray));  // after APP0
  ASSERT_EQ(damaged[20 + sizeof stray], 0xff);
  const auto size = declaredImageSize(damaged);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width * size->height, kWidth * kHeight);
  EXPECT_EQ(decodePicture(damaged).samples.size(), kWidth * kHeight);

  auto noFrame = jpegOf(grey, 1);
  noFrame.resize(20);
  try {
    decodePicture(noFrame);
    FAIL() << "a JPEG without a frame header decoded";
  } catch (const printing::ChannelError& error) {
    EXPECT_EQ(error.code(), "bad-image");
    EXPECT_NE(error.message()->find("its header tells no size"), std::string::npos);
  }
}

}  // namespace
}  // namespace tovra::hosts::cups
