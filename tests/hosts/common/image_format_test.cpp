/*
 * Checks that imageType names four generated image formats by MIME type and gives no value for
 * anything else tried.
 */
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

}  // namespace
}  // namespace tovra::hosts
