/*
 * Checks the loosely typed arguments of a channel call and turns them into typed values, throwing
 * ChannelError at the first one that fails. A print goes through printArguments, which reads each
 * entry of the map and then checks the image's type; printResult builds the map that answers a
 * successful print.
 */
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

ChannelMap printResult(int jobId, std::string_view printerName) {
  ChannelMap result;
  result.set("status", "success");
  result.set("message", fmt::format("Job {} sent to {}", jobId, printerName));
  result.set("jobId", jobId);
  return result;
}

}  // namespace tovra::hosts
