/*
 * Decodes Base64 in one pass, using a table built at compile time to turn each character into its
 * six bits. Padding is stripped first, so a "=" left anywhere else meets the table's -1 and is
 * refused like any foreign character.
 */
#include "engine/codec/base64.hpp"

#include <array>
#include <cstdint>

namespace tovra::base64 {
namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeValues() {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}

constexpr auto values = makeValues();

}  // namespace

std::optional<std::string> decode(std::string_view text) {
  // EVP_DecodeBlock skips whitespace and leaves the padding in its output, so the alphabet and
  // the padding are checked here.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
    ++padding;
  const std::string_view data = text.substr(0, text.size() - padding);

  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : data) {
    const int value = values[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    // For "TQ==" the data is "TQ", values 19 and 16: the buffer becomes 1232 with 12 bits, and
    // shifting right by 4 gives 77, the letter M. The last 4 bits are dropped.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace tovra::base64
