/*
 * Checks, repairs and writes UTF-8. sequenceAt() judges one sequence at a time, and its signed
 * result drives the validating, tail-finding and lenient decoding functions alike: a positive
 * length is a good sequence to step over, a negative one a malformed prefix. Sharing it keeps them
 * agreed on where a bad sequence ends.
 */
#include "engine/codec/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace tovra::utf8 {
namespace {

// Length of the well-formed sequence at `pos`, or the length of its maximal malformed prefix
// (at least 1) negated.
int sequenceAt(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return 1;
  int need = 0;
  // Bounds for the second byte only; the loop widens them again for later bytes. The narrowed ones
  // refuse overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    // The end of the text counts as malformed too: E2 82 at the very end gives -2.
    if (pos + static_cast<std::size_t>(i) >= s.size()) return -i;
    const unsigned char b = byte(pos + static_cast<std::size_t>(i));
    // The offending byte is not part of the prefix: E2 41 gives -1, so 41 is read afresh as a
    // letter.
    if (b < lo || b > hi) return -i;
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

}  // namespace

std::size_t firstInvalid(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Runs of ASCII, the bulk of most text, are checked eight bytes at a time.
    while (pos + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + pos, sizeof word);
      // Tests the top bit of all eight bytes together, which works in either byte order.
      if ((word & 0x8080808080808080ULL) != 0) break;
      pos += 8;
    }
    if (pos == bytes.size()) break;
    int n = sequenceAt(bytes, pos);
    if (n < 0) return pos;
    pos += static_cast<std::size_t>(n);
  }
  return std::string_view::npos;
}

std::size_t truncatedTail(std::string_view bytes) {
  // A cut-off sequence has at most three bytes, so looking further back is pointless. For E2 82
  // the lead is found at k = 2 and sequenceAt() gives -2, so 2 is returned; the complete E2 82 AC
  // gives 3 and thus 0.
  for (std::size_t k = 1; k <= 3 && k <= bytes.size(); ++k) {
    const auto b = static_cast<unsigned char>(bytes[bytes.size() - k]);
    if (b >= 0x80 && b <= 0xBF) continue;
    if (b < 0xC2 || b > 0xF4) return 0;
    // A lead byte: its sequence is cut off only when what follows it is all well-formed.
    return sequenceAt(bytes, bytes.size() - k) == -static_cast<int>(k) ? k : 0;
  }
  return 0;
}

bool isValid(std::string_view bytes) {
  return firstInvalid(bytes) == std::string_view::npos;
}

std::string decodeLenient(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    int n = sequenceAt(bytes, pos);
    if (n > 0) {
      out.append(bytes.substr(pos, static_cast<std::size_t>(n)));
      pos += static_cast<std::size_t>(n);
    } else {
      // The UTF-8 form of U+FFFD. It takes three bytes, so the output can outgrow the size
      // reserved above.
      out.append("\xEF\xBF\xBD");
      pos += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

// Expects a valid code point and checks nothing. U+20AC takes the three-byte branch and becomes E2
// 82 AC.
void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace tovra::utf8
