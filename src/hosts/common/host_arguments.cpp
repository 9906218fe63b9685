#include "hosts/common/host_arguments.hpp"

#include <fmt/format.h>

#include <climits>
#include <cmath>

#include "engine/printing/channel_error.hpp"
#include "hosts/common/image_format.hpp"

namespace tovra::hosts {

using printing::ChannelError;
using printing::ChannelMap;
using printing::ChannelValue;

void badArgument(std::string_view key, std::string_view wanted) {
  throw ChannelError("bad-arguments", fmt::format("Argument \"{}\" must be {}", key, wanted));
}

ChannelMap& argumentMap(ChannelValue& args) {
  auto* map = args.get<ChannelMap>();
  if (!map) throw ChannelError("bad-arguments", "The arguments must be a map");
  return *map;
}

// NaN stands for a missing or wrongly typed value, so one check refuses these together with
// infinities, zero and negatives. An integer 210 is read as 210.0.
double lengthArgument(ChannelMap& args, std::string_view key) {
  auto* value = args.find(key);
  double mm = NAN;
  if (value && value->get<double>()) mm = *value->get<double>();
  if (value && value->get<std::int64_t>()) mm = static_cast<double>(*value->get<std::int64_t>());
  if (!std::isfinite(mm) || mm <= 0) badArgument(key, "a positive number of millimetres");
  return mm;
}

std::string_view acceptedImageType(const printing::Bytes& image) {
  const auto type = imageType(image);
  if (!type) {
    throw ChannelError(
        "unsupported-format",
        fmt::format("The document is not a {} image; nothing was printed", kAcceptedImages));
  }
  return *type;
}

// The result refers to the strings and image inside `map` instead of copying them, so the map must
// outlive it and those entries must stay in place.
PrintArguments printArguments(ChannelMap& map) {
  const auto& printerName = argument<std::string>(map, "printerName", "a string");
  const auto& image = argument<printing::Bytes>(map, "imageBytes", "a byte array");
  const double width = lengthArgument(map, "width");
  const double height = lengthArgument(map, "height");
  const auto copies = argument<std::int64_t>(map, "copies", "an integer");
  // The upper limit keeps the narrowing to int below from changing the value.
  if (copies < 1 || copies > INT_MAX) badArgument("copies", "a whole number of at least 1");
  const auto& jobName = argument<std::string>(map, "jobName", "a string");
  // Checked last, so a missing or mistyped argument is reported before an unsupported format.
  const auto type = acceptedImageType(image);
  return {printerName, image, width, height, static_cast<int>(copies), jobName, type};
}

printing::LabelOptions labelOptions(ChannelMap& args) {
  printing::LabelOptions options;
  if (auto* rotate = args.find("rotate"); rotate && !rotate->isAbsent()) {
    auto* text = rotate->get<std::string>();
    auto chosen = text ? printing::rotateOption(*text) : std::nullopt;
    if (!chosen) badArgument("rotate", "one of \"auto\", \"cw\", \"ccw\" and \"none\"");
    options.rotate = *chosen;
  }
  if (auto* dither = args.find("dither"); dither && !dither->isAbsent()) {
    auto* on = dither->get<bool>();
    if (!on) badArgument("dither", "a boolean");
    options.dither = *on;
  }
  return options;
}

void addLabelResult(ChannelMap& result, const printing::LabelPage& page,
                    const printing::PageGeometry& geometry) {
  ChannelMap dots;
  dots.set("widthDots", static_cast<std::int64_t>(page.size.width));
  dots.set("heightDots", static_cast<std::int64_t>(page.size.height));
  dots.set("dpi", static_cast<std::int64_t>(geometry.xDpi));
  result.set("page", std::move(dots));
  result.set("scale", page.scale);
  result.set("turn", std::string(printing::turnName(page.turn)));
  if (!page.warning.empty()) result.set("warning", page.warning);
}

ChannelMap printResult(int jobId, std::string_view printerName) {
  ChannelMap result;
  result.set("status", "success");
  result.set("message", fmt::format("Job {} sent to {}", jobId, printerName));
  result.set("jobId", jobId);
  return result;
}

}  // namespace tovra::hosts
