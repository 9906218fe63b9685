// The app key the key harness decodes under and its seed keys were made with. It protects
// nothing: it exists only so that fuzzing inputs can be real keys.
#pragma once

#include <string_view>

namespace tovra::fuzz {

// "base64:" and the Base64 of the 32 bytes "tovra fuzzing app key, not real!".
inline constexpr std::string_view kAppKey = "base64:dG92cmEgZnV6emluZyBhcHAga2V5LCBub3QgcmVhbCE=";

}  // namespace tovra::fuzz
