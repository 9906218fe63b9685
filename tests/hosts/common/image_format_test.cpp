#include "hosts/common/image_format.hpp"

#include <gtest/gtest.h>

#include "support/printable_images.hpp"

namespace tovra::hosts {
namespace {

TEST(ImageFormatTest, RecognisesTheFormatsThePrintFiltersTake) {
  const std::pair<std::string, std::string> made[] = {
      {"png", "image/png"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"tiff", "image/tiff"}};
  for (const auto& [format, type] : made) {
    EXPECT_EQ(imageType(testing::makeImage(format)), type) << format;
  }
  // Empty input and a PNG signature cut off after three bytes must give no value too.
  const std::string others[] = {"", "\x89PN", "%PDF-1.7", "BM\x36", "<svg/>", "^XA^XZ"};
  for (const auto& text : others) {
    EXPECT_EQ(imageType(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
              std::nullopt)
        << text;
  }
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The size is read from the header as each format declares it, before anything decodes the
// image: what the tools write, and forged headers that declare far more than the file holds.
TEST(ImageFormatTest, ReadsTheDeclaredSizeFromTheHeader) {
  for (const char* format : {"png", "jpeg", "gif", "tiff"}) {
    const auto size = declaredImageSize(testing::makeImage(format, 81, 121));
    ASSERT_TRUE(size) << format;
    EXPECT_EQ(size->width, 81u) << format;
    EXPECT_EQ(size->height, 121u) << format;
  }

  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) +
                          std::string("\0\0\xea\x60\0\0\xea\x60\x08\x02\0\0\0", 13);
  // APP0, a table, fill bytes, then a progressive frame header: height 50000, width 40000.
  const std::string jpeg = std::string("\xff\xd8\xff\xe0\0\x06JFIF\xff\xdb\0\x03\0\xff\xff", 17) +
                           std::string("\xff\xc2\0\x0b\x08\xc3\x50\x9c\x40\x01\x01\x11\0", 13);
  // Stray bytes and a stuffed zero between two segments, which libjpeg passes over: height 16,
  // width 32.
  const std::string damagedJpeg =
      std::string("\xff\xd8\xff\xe0\0\x06JFIF\x12\x34\xff\x00\x56", 15) +
      std::string("\xff\xc0\0\x0b\x08\0\x10\0\x20\x01\x01\x11\0", 13);
  const std::string gif = std::string("GIF89a\xff\xff\x01\x00\0\0\0", 13);
  // Two pages, the second larger; little-endian with SHORT entries, big-endian with LONG ones.
  const std::string tiffLittle =
      std::string("II*\0\x08\0\0\0", 8) +
      std::string("\x02\0\0\x01\x03\0\x01\0\0\0\x0a\0\0\0", 14) +
      std::string("\x01\x01\x03\0\x01\0\0\0\x0a\0\0\0", 12) + std::string("\x26\0\0\0", 4) +
      std::string("\x02\0\0\x01\x03\0\x01\0\0\0\x30\x75\0\0", 14) +
      std::string("\x01\x01\x03\0\x01\0\0\0\x30\x75\0\0", 12) + std::string("\0\0\0\0", 4);
  const std::string tiffBig = std::string("MM\0*\0\0\0\x08", 8) +
                              std::string("\0\x02\x01\0\0\x04\0\0\0\x01\0\x01\x86\xa0", 14) +
                              std::string("\x01\x01\0\x04\0\0\0\x01\0\0\x27\x10", 12) +
                              std::string("\0\0\0\x08", 4);  // points back at itself
  const std::pair<std::string, ImageSize> forged[] = {
      {png, {60000, 60000}}, {jpeg, {40000, 50000}},       {damagedJpeg, {32, 16}},
      {gif, {65535, 1}},     {tiffLittle, {30000, 30000}}, {tiffBig, {100000, 10000}},
  };
  for (const auto& [bytes, expected] : forged) {
    const auto size = declaredImageSize(bytesOf(bytes));
    ASSERT_TRUE(size) << bytes.substr(0, 4);
    EXPECT_EQ(size->width, expected.width) << bytes.substr(0, 4);
    EXPECT_EQ(size->height, expected.height) << bytes.substr(0, 4);
  }

  // Headers cut short, a JPEG whose scan comes before any frame header, and no image at all.
  const std::string unreadable[] = {
      png.substr(0, 20), jpeg.substr(0, 20),      std::string("\xff\xd8\xff\xda\0\x02", 6),
      gif.substr(0, 8),  tiffLittle.substr(0, 6), "%PDF-1.7"};
  for (const auto& bytes : unreadable)
    EXPECT_EQ(declaredImageSize(bytesOf(bytes)), std::nullopt) << bytes.size();
}

}  // namespace
}  // namespace tovra::hosts
