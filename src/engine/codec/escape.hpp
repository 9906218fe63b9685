// Pieces of the escapes that JSON text and the console's lines both write.
#pragma once

#include <cstdint>
#include <string>

namespace tovra::escape {

// The two-character escape of a line feed, carriage return or tab ("\n", "\r", "\t" written with
// a backslash); null for any other character.
constexpr const char* ofBlank(unsigned char c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return nullptr;
  }
}

// `value` as `digits` lower-case hexadecimal digits.
inline void appendHex(std::string& out, std::uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out.push_back(kHex[(value >> shift) & 15]);
}

}  // namespace tovra::escape
