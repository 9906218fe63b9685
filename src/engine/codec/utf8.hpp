// UTF-8 checks and decoding.
#pragma once

#include <string>
#include <string_view>

namespace tovra::utf8 {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValid(std::string_view bytes);

// Offset of the first malformed sequence, or npos when `bytes` is well-formed.
std::size_t firstInvalid(std::string_view bytes);

// Length (0 to 3) of a sequence at the end of `bytes` that is well-formed so far but cut off by the
// end: the bytes a reader of a stream must keep until the next piece arrives.
std::size_t truncatedTail(std::string_view bytes);

// Decodes leniently: each maximal malformed subsequence becomes U+FFFD.
std::string decodeLenient(std::string_view bytes);

// Appends the UTF-8 form of `codePoint`.
void append(std::string& out, char32_t codePoint);

}  // namespace tovra::utf8
