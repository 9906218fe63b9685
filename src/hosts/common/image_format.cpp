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

using Bytes = std::span<const std::uint8_t>;

std::uint64_t bigEndian(Bytes bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value = (value << 8) | bytes[at + i];
  return value;
}

std::uint64_t littleEndian(Bytes bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i > 0; --i)
    value = (value << 8) | bytes[at + i - 1];
  return value;
}

// The IHDR chunk comes first: its width and height follow the signature, length and type.
std::optional<ImageSize> pngSize(Bytes bytes) {
  if (bytes.size() < 24) return std::nullopt;
  return ImageSize{bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4)};
}

// The logical screen that every frame is drawn on.
std::optional<ImageSize> gifSize(Bytes bytes) {
  if (bytes.size() < 10) return std::nullopt;
  return ImageSize{littleEndian(bytes, 6, 2), littleEndian(bytes, 8, 2)};
}

// The markers before the first scan, each with its length, up to a frame header (SOF0 to SOF15
// but DHT, JPG and DAC, which share the range).
std::optional<ImageSize> jpegSize(Bytes bytes) {
  std::size_t at = 2;
  for (;;) {
    // The next marker as libjpeg finds it: bytes before it (a damaged file's), fill bytes and
    // stuffed zeros (FF 00) are passed over.
    while (at < bytes.size() && bytes[at] != 0xFF)
      ++at;
    while (at < bytes.size() && bytes[at] == 0xFF)
      ++at;
    if (at >= bytes.size()) return std::nullopt;
    const std::uint8_t marker = bytes[at++];
    if (marker == 0x00) continue;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // a scan or the end, no frame
    if (at + 2 > bytes.size()) return std::nullopt;
    const std::size_t length = bigEndian(bytes, at, 2);
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 7 > bytes.size()) return std::nullopt;
      return ImageSize{bigEndian(bytes, at + 5, 2), bigEndian(bytes, at + 3, 2)};
    }
    if (length < 2) return std::nullopt;
    at += length;
  }
}

// Each page is an image file directory whose ImageWidth (256) and ImageLength (257) entries hold
// a SHORT or a LONG; the directories are chained by offsets, which a forged file may loop.
std::optional<ImageSize> tiffSize(Bytes bytes) {
  if (bytes.size() < 8) return std::nullopt;
  const bool big = bytes[0] == 'M';
  auto read = [&](std::size_t at, std::size_t size) {
    return big ? bigEndian(bytes, at, size) : littleEndian(bytes, at, size);
  };
  std::optional<ImageSize> largest;
  std::uint64_t directory = read(4, 4);
  for (int page = 0; page < 64 && directory != 0 && directory + 2 <= bytes.size(); ++page) {
    const std::uint64_t entries = read(directory, 2);
    ImageSize size;
    for (std::uint64_t i = 0; i < entries; ++i) {
      const std::uint64_t entry = directory + 2 + 12 * i;
      if (entry + 12 > bytes.size()) return largest;
      const auto tag = read(entry, 2);
      const auto type = read(entry + 2, 2);
      if (tag != 256 && tag != 257) continue;
      const auto value = type == 3 ? read(entry + 8, 2) : type == 4 ? read(entry + 8, 4) : 0;
      (tag == 256 ? size.width : size.height) = value;
    }
    if (!largest || size.pixels() > largest->pixels()) largest = size;
    const std::uint64_t next = directory + 2 + 12 * entries;
    if (next + 4 > bytes.size()) break;
    directory = read(next, 4);
  }
  return largest;
}

}  // namespace

std::optional<ImageSize> declaredImageSize(std::span<const std::uint8_t> bytes) {
  const auto type = imageType(bytes);
  if (!type) return std::nullopt;
  if (*type == "image/png") return pngSize(bytes);
  if (*type == "image/gif") return gifSize(bytes);
  if (*type == "image/jpeg") return jpegSize(bytes);
  return tiffSize(bytes);
}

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
