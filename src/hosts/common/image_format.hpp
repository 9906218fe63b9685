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

// The accepted formats, for messages.
inline constexpr std::string_view kAcceptedImages = "PNG, JPEG, GIF or TIFF";

}  // namespace tovra::hosts
