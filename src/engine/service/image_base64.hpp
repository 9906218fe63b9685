// Decoding of the Base64 image of a print request.
#pragma once

#include <string_view>

#include "engine/printing/channel_value.hpp"

namespace tovra::service {

// Decodes Base64 as browsers and common encoders write it: the standard or the URL-safe
// alphabet, with or without the closing "=", wrapped lines, or a data URL
// ("data:image/png;base64,..."). Throws std::invalid_argument naming the problem for anything
// else.
printing::Bytes decodeImageBase64(std::string_view text);

}  // namespace tovra::service
