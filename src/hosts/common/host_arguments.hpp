// The arguments of the channel methods, as both printing hosts read them: a failure is a host
// error "bad-arguments" that names the argument and what it must be.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/printing/channel_value.hpp"
#include "engine/printing/label_page.hpp"

namespace tovra::hosts {

[[noreturn]] void badArgument(std::string_view key, std::string_view wanted);

// The arguments as a map.
printing::ChannelMap& argumentMap(printing::ChannelValue& args);

// The argument `key` of type T; `wanted` says what it must be ("a string").
template <typename T>
T& argument(printing::ChannelMap& args, std::string_view key, std::string_view wanted) {
  auto* value = args.find(key);
  auto* typed = value ? value->get<T>() : nullptr;
  if (!typed) badArgument(key, wanted);
  return *typed;
}

// Millimetres, sent as reals; whole numbers are taken too.
double lengthArgument(printing::ChannelMap& args, std::string_view key);

// The arguments of "printDocument", checked in this order: printerName, imageBytes, width, height,
// copies (1 up to INT_MAX), jobName. The references point into the argument map.
struct PrintArguments {
  const std::string& printerName;
  const printing::Bytes& image;
  double width;
  double height;
  int copies;
  const std::string& jobName;
  // The image's MIME type (imageType).
  std::string_view type;
};

// The MIME type of `image`. Only images go to the printer: other bytes could be taken by a driver
// or a filter for a page description language and printed as such, so anything else is refused
// with the host error "unsupported-format".
std::string_view acceptedImageType(const printing::Bytes& image);

// Reads the arguments of a print; then the image's type (acceptedImageType).
PrintArguments printArguments(printing::ChannelMap& args);

// The optional arguments of "printDocument" that say how the image is laid onto the page:
// "rotate" ("auto", "cw", "ccw" or "none"; default "auto") and "dither" (a boolean; default
// false).
printing::LabelOptions labelOptions(printing::ChannelMap& args);

// Adds to a print's answer how its page was made: "page" ({"widthDots", "heightDots", "dpi"}),
// "scale", "turn" and, when the label did not print one pixel to one dot, "warning".
void addLabelResult(printing::ChannelMap& result, const printing::LabelPage& page,
                    const printing::PageGeometry& geometry);

// The answer of a print: job `jobId` went to `printerName`.
printing::ChannelMap printResult(int jobId, std::string_view printerName);

}  // namespace tovra::hosts
