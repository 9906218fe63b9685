/*
 * Turns Base64 text into image bytes in one pass, using a 256-entry table built at compile time
 * that maps each character to its 6-bit value or to a marker. Four values fill a 24-bit group that
 * yields three bytes; what remains after the loop is checked against the padding and gives the
 * last one or two bytes.
 */
#include "engine/service/image_base64.hpp"

#include <array>
#include <stdexcept>
#include <string>

namespace tovra::service {
namespace {

// Both markers lie above 63, so they can't collide with a 6-bit value.
constexpr std::uint8_t kSkip = 0xFE;
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table)
    entry = kInvalid;
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  table['+'] = table['-'] = 62;
  table['/'] = table['_'] = 63;
  for (char c : {' ', '\t', '\r', '\n'})
    table[static_cast<unsigned char>(c)] = kSkip;
  return table;
}

constexpr auto kTable = makeTable();

}  // namespace

printing::Bytes decodeImageBase64(std::string_view text) {
  // A data URL carries its Base64 after the first comma of a ";base64" header.
  if (text.starts_with("data:")) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos || !text.substr(0, comma).ends_with(";base64")) {
      throw std::invalid_argument(
          "Invalid image: a data URL must be of the form data:<type>;base64,<data>");
    }
    // Offsets in later error messages count from here, not from the start of the data URL.
    text.remove_prefix(comma + 1);
  }

  printing::Bytes bytes;
  // The extra 3 covers a partial last group, which the division drops: 6 characters reserve 6
  // bytes and decode to 4.
  bytes.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t group = 0;
  int count = 0;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      ++padding;
      continue;
    }
    const std::uint8_t value = kTable[c];
    if (value == kSkip) continue;
    // Blanks were skipped above, so line breaks may follow the padding, but another data character
    // may not.
    if (value == kInvalid || padding > 0) {
      throw std::invalid_argument("Invalid Base64 image: unexpected character at offset " +
                                  std::to_string(i));
    }
    // The first character ends up in the highest bits: "TWFu" has the values 19, 22, 5 and 46,
    // giving 0x4D616E, the bytes of "Man".
    group = (group << 6) | value;
    if (++count == 4) {
      bytes.push_back(static_cast<std::uint8_t>(group >> 16));
      bytes.push_back(static_cast<std::uint8_t>(group >> 8));
      bytes.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  // A lone leftover character holds 6 bits, too few for a byte.
  if (count == 1)
    throw std::invalid_argument(
        "Invalid Base64 image: its length is not a whole number of characters");
  // Padding may be left out, but if present it must complete the group: "TQ" and "TQ==" pass,
  // "TQ=" does not.
  if (padding > 0 && (count == 0 || padding != static_cast<std::size_t>(4 - count))) {
    throw std::invalid_argument("Invalid Base64 image: wrong padding");
  }
  // Two characters hold 12 bits, of which the low 4 are dropped: "TQ" gives 1232, and 1232 >> 4 is
  // 77, "M". Three hold 18 bits and lose the low 2.
  if (count == 2) {
    bytes.push_back(static_cast<std::uint8_t>(group >> 4));
  } else if (count == 3) {
    bytes.push_back(static_cast<std::uint8_t>(group >> 10));
    bytes.push_back(static_cast<std::uint8_t>(group >> 2));
  }
  return bytes;
}

}  // namespace tovra::service
