#include "engine/operator/text_form.hpp"

#include <charconv>
#include <type_traits>
#include <variant>

namespace tovra::operator_ {
namespace {

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts at `text[at]` and the length of its sequence; a malformed or
// overlong sequence reads as one byte that is no white space.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
  if ((lead >= 0x80 && lead < 0xC0) || lead >= 0xF8 || at + length > text.size()) return {0, 1};
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {0, 1};
    code = (code << 6) | (next & 0x3F);
  }
  // An overlong form spells no code point.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length]) return {0, 1};
  return {code, length};
}

}  // namespace

std::optional<std::string> textOf(const printing::ChannelValue* value) {
  if (!value || value->isAbsent()) return std::nullopt;
  return std::visit(
      [](const auto& held) -> std::string {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, bool>) {
          return held ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return std::to_string(held);
        } else if constexpr (std::is_same_v<T, double>) {
          char buffer[64];
          const auto written = std::to_chars(buffer, buffer + sizeof buffer, held);
          return std::string(buffer, written.ptr);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return held;
        } else if constexpr (std::is_same_v<T, printing::Bytes>) {
          return std::string(held.begin(), held.end());
        } else {
          return {};
        }
      },
      value->storage());
}

std::optional<std::string> textOf(const printing::ChannelMap& record, std::string_view key) {
  return textOf(record.find(key));
}

std::string_view trimmed(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [code, length] = decodeAt(text, begin);
    if (!isWhiteSpace(code)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Back to the start of the last sequence: past at most three continuation bytes.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    const auto [code, length] = decodeAt(text, start);
    if (start + length != end || !isWhiteSpace(code)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tovra::operator_
