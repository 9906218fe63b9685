// Small images made at test time with the netpbm tools.
#pragma once

#include <string_view>

#include "engine/printing/channel_value.hpp"

namespace tovra::testing {

// A width x height picture in `format`: "png", "jpeg", "gif" or "tiff".
printing::Bytes makeImage(std::string_view format, int width = 81, int height = 121);

}  // namespace tovra::testing
