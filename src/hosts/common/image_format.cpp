/*
 * Returns the type of the first signature that the bytes start with, as a view of a string literal
 * that outlives the input.
 */
#include "hosts/common/image_format.hpp"

#include <algorithm>
#include <array>

namespace tovra::hosts {
namespace {

struct Signature {
  std::string_view magic;
  std::string_view type;
};

// The TIFF entries give their length, as a view of the bare literal would end at its zero byte:
// "MM" instead of four bytes.
constexpr std::array<Signature, 6> kSignatures{{
    {"\x89PNG\r\n\x1a\n", "image/png"},
    {"\xff\xd8\xff", "image/jpeg"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {std::string_view("II*\0", 4), "image/tiff"},
    {std::string_view("MM\0*", 4), "image/tiff"},
}};

}  // namespace

std::optional<std::string_view> imageType(std::span<const std::uint8_t> bytes) {
  for (const auto& [magic, type] : kSignatures) {
    // The size check comes first, so that std::equal never reads past a short or empty input.
    if (bytes.size() >= magic.size() &&
        std::equal(magic.begin(), magic.end(), bytes.begin(),
                   [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; })) {
      return type;
    }
  }
  return std::nullopt;
}

}  // namespace tovra::hosts
