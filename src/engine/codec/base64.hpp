// Decoding standard Base64 (RFC 4648 section 4, with padding).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovra::base64 {

// Decodes `text` strictly: only the standard alphabet, a length that is a multiple of four, and
// at most two "=" at the very end. Whitespace, line breaks and the URL-safe alphabet are refused.
// Returns nothing when the text is not such Base64.
std::optional<std::string> decode(std::string_view text);

}  // namespace tovra::base64
