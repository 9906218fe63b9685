// Recognises the image formats the printing hosts print, by their leading bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tovra::hosts {

// The MIME type CUPS knows the image by (PNG, JPEG, GIF or TIFF: the formats this system's image
// filters print), or nothing for any other content.
std::optional<std::string_view> imageType(std::span<const std::uint8_t> bytes);

// The picture size an image declares in its header, in pixels.
struct ImageSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t pixels() const { return width * height; }
};

// The size that the header of a PNG (IHDR), JPEG (its frame header, SOFn), GIF (its logical
// screen) or TIFF (the largest page of its first 64) declares, read before anything decodes it;
// nothing when the header is not there or cannot be read.
std::optional<ImageSize> declaredImageSize(std::span<const std::uint8_t> bytes);

// The accepted formats, for messages.
inline constexpr std::string_view kAcceptedImages = "PNG, JPEG, GIF or TIFF";

}  // namespace tovra::hosts
