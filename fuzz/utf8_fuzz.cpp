// UTF-8 checking and lenient decoding on arbitrary bytes.
//
// Valid text is decoded here by the plain bit layout and encoded again with utf8::append: that
// gives back the same bytes only for shortest forms, and every code point must be a Unicode
// scalar value, so nothing ill-formed can pass as valid. In the other direction, code points made
// from the input are encoded and must be accepted.
#include <string>
#include <string_view>

#include "engine/codec/utf8.hpp"
#include "harness.hpp"

namespace {

using tovra::fuzz::check;
namespace utf8 = tovra::utf8;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Decodes one sequence of text already known to be valid; advances `pos`.
char32_t next(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  const int trail = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t cp = lead & (0x3F >> trail);
  for (int i = 0; i < trail; ++i) {
    check(pos < text.size(), "valid text does not end inside a sequence");
    const auto byte = static_cast<unsigned char>(text[pos++]);
    check((byte & 0xC0) == 0x80, "valid text has a continuation byte where one is due");
    cp = (cp << 6) | (byte & 0x3F);
  }
  return cp;
}

void checkValidText(std::string_view text) {
  std::string again;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = next(text, pos);
    check(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF), "valid text holds only scalar values");
    utf8::append(again, cp);
  }
  check(again == text, "valid text is in shortest form");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = tovra::fuzz::asText(data, size);

  const std::size_t bad = utf8::firstInvalid(bytes);
  check(utf8::isValid(bytes) == (bad == std::string_view::npos),
        "isValid agrees with firstInvalid");

  const std::string lenient = utf8::decodeLenient(bytes);
  check(utf8::isValid(lenient), "lenient decoding yields valid text");
  if (bad == std::string_view::npos) {
    check(lenient == bytes, "lenient decoding keeps valid text as it is");
    checkValidText(bytes);
  } else {
    check(bad < bytes.size(), "the first malformed offset lies inside the bytes");
    const std::string_view before = bytes.substr(0, bad);
    check(utf8::isValid(before), "everything before the first malformed offset is valid");
    check(std::string_view(lenient).substr(0, bad) == before &&
              std::string_view(lenient).substr(bad, 3) == kReplacement,
          "lenient decoding keeps the valid prefix and then writes U+FFFD");
    // Each replacement stands for at least one input byte.
    check(lenient.size() <= bytes.size() * 3, "lenient decoding grows at most threefold");
  }

  // Every scalar value, made from three input bytes at a time, encodes to accepted text.
  std::string encoded;
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    const char32_t cp =
        ((char32_t{data[i]} << 16) | (char32_t{data[i + 1]} << 8) | data[i + 2]) % 0x110000;
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    utf8::append(encoded, cp);
  }
  check(utf8::isValid(encoded), "encoded scalar values are valid");
  checkValidText(encoded);
  return 0;
}
