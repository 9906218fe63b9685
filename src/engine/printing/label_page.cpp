#include "engine/printing/label_page.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace tovra::printing {
namespace {

constexpr int kHundredthsPerInch = 2540;
constexpr int kLargestLabelWidth = 10800;  // 108 mm, 4.25 in
constexpr int kThreshold = 128;

// The image as grey levels, alpha laid over white paper (ITU-R BT.601 weights).
std::vector<std::uint8_t> greyLevels(const Picture& picture) {
  const std::size_t pixels = picture.width * picture.height;
  const int channels = picture.channels;
  if (channels < 1 || channels > 4 || picture.samples.size() < pixels * channels)
    throw std::invalid_argument("The decoded image does not hold its pixels");
  std::vector<std::uint8_t> grey(pixels);
  const std::uint8_t* in = picture.samples.data();
  for (std::size_t i = 0; i < pixels; ++i, in += channels) {
    unsigned level =
        channels >= 3 ? (299u * in[0] + 587u * in[1] + 114u * in[2] + 500) / 1000 : in[0];
    if (channels == 2 || channels == 4) {
      const unsigned alpha = in[channels - 1];
      level = (level * alpha + 255u * (255 - alpha) + 127) / 255;
    }
    grey[i] = static_cast<std::uint8_t>(level);
  }
  return grey;
}

enum class Shape { portrait, landscape, square };

Shape shapeOf(std::size_t width, std::size_t height) {
  return width > height ? Shape::landscape : width < height ? Shape::portrait : Shape::square;
}

Turn turnFor(Dots image, Dots page, Rotate rotate) {
  const Shape from = shapeOf(image.width, image.height);
  const Shape to = shapeOf(page.width, page.height);
  if (from == Shape::square || to == Shape::square || from == to) return Turn::none;
  switch (rotate) {
    case Rotate::automatic:
    case Rotate::counterClockwise:
      return Turn::counterClockwise;
    case Rotate::clockwise:
      return Turn::clockwise;
    case Rotate::none:
      break;
  }
  return Turn::none;
}

// Reads the image through its turn: (x, y) on the turned image.
class TurnedImage {
 public:
  TurnedImage(const std::vector<std::uint8_t>& grey, Dots size, Turn turn)
      : grey_(grey), size_(size), turn_(turn) {}

  Dots size() const { return turn_ == Turn::none ? size_ : Dots{size_.height, size_.width}; }

  std::uint8_t at(std::size_t x, std::size_t y) const {
    switch (turn_) {
      case Turn::none:
        break;
      case Turn::counterClockwise:  // the top row becomes the left column, read upwards
        return grey_[x * size_.width + (size_.width - 1 - y)];
      case Turn::clockwise:  // the top row becomes the right column, read downwards
        return grey_[(size_.height - 1 - x) * size_.width + y];
    }
    return grey_[y * size_.width + x];
  }

 private:
  const std::vector<std::uint8_t>& grey_;
  Dots size_;
  Turn turn_;
};

// Floyd–Steinberg error diffusion, in place, one row of errors ahead.
void diffuse(std::vector<std::uint8_t>& grey, Dots size) {
  std::vector<int> current(size.width + 2, 0);
  std::vector<int> next(size.width + 2, 0);
  for (std::size_t y = 0; y < size.height; ++y) {
    std::fill(next.begin(), next.end(), 0);
    for (std::size_t x = 0; x < size.width; ++x) {
      auto& dot = grey[y * size.width + x];
      const int wanted = std::clamp(dot + current[x + 1] / 16, 0, 255);
      const int printed = wanted < kThreshold ? 0 : 255;
      const int error = wanted - printed;
      dot = static_cast<std::uint8_t>(printed);
      current[x + 2] += error * 7;
      next[x] += error * 3;
      next[x + 1] += error * 5;
      next[x + 2] += error;
    }
    std::swap(current, next);
  }
}

void threshold(std::vector<std::uint8_t>& grey) {
  for (auto& dot : grey)
    dot = dot < kThreshold ? 0 : 255;
}

}  // namespace

std::optional<Rotate> rotateOption(std::string_view text) {
  if (text == "auto") return Rotate::automatic;
  if (text == "cw") return Rotate::clockwise;
  if (text == "ccw") return Rotate::counterClockwise;
  if (text == "none") return Rotate::none;
  return std::nullopt;
}

std::string_view turnName(Turn turn) {
  switch (turn) {
    case Turn::clockwise:
      return "cw";
    case Turn::counterClockwise:
      return "ccw";
    case Turn::none:
      break;
  }
  return "none";
}

Dots printableDots(const PageGeometry& page) {
  auto dots = [](long long hundredths, int dpi) -> std::size_t {
    return hundredths > 0 && dpi > 0 ? hundredths * dpi / kHundredthsPerInch : 0;
  };
  return {dots(static_cast<long long>(page.width) - page.left - page.right, page.xDpi),
          dots(static_cast<long long>(page.height) - page.top - page.bottom, page.yDpi)};
}

bool printsInOneBit(const PageGeometry& page) {
  return !page.colour && page.width <= kLargestLabelWidth;
}

LabelPage labelPage(const Picture& picture, const PageGeometry& page, const LabelOptions& options) {
  return labelPage(picture, printableDots(page), page.xDpi, printsInOneBit(page), options);
}

LabelPage labelPage(const Picture& picture, Dots pageDots, int dpi, bool oneBit,
                    const LabelOptions& options) {
  if (pageDots.width == 0 || pageDots.height == 0)
    throw std::invalid_argument("The page has no printable dots");
  if (picture.width == 0 || picture.height == 0)
    throw std::invalid_argument("The image has no pixels");

  const auto grey = greyLevels(picture);
  const Dots original{picture.width, picture.height};
  LabelPage result;
  result.size = pageDots;
  result.turn = turnFor(original, pageDots, options.rotate);
  const TurnedImage image(grey, original, result.turn);
  const Dots turned = image.size();

  // The largest whole factor that fits; an image larger than the page is shrunk to fit it.
  const std::size_t factor =
      std::min(pageDots.width / turned.width, pageDots.height / turned.height);
  Dots placed{turned.width * factor, turned.height * factor};
  if (factor == 0) {
    // The side that meets the page's edge first fills it; the other keeps the proportion.
    if (pageDots.width * turned.height <= pageDots.height * turned.width) {
      placed = {pageDots.width,
                std::max<std::size_t>(1, turned.height * pageDots.width / turned.width)};
      result.scale = static_cast<double>(pageDots.width) / turned.width;
    } else {
      placed = {std::max<std::size_t>(1, turned.width * pageDots.height / turned.height),
                pageDots.height};
      result.scale = static_cast<double>(pageDots.height) / turned.height;
    }
  } else {
    result.scale = static_cast<double>(factor);
  }

  // Centred on white; each dot takes the pixel it falls on.
  result.grey.assign(pageDots.width * pageDots.height, 255);
  const std::size_t left = (pageDots.width - placed.width) / 2;
  const std::size_t top = (pageDots.height - placed.height) / 2;
  for (std::size_t y = 0; y < placed.height; ++y) {
    const std::size_t from = factor ? y / factor : y * turned.height / placed.height;
    auto* row = result.grey.data() + (top + y) * pageDots.width + left;
    for (std::size_t x = 0; x < placed.width; ++x)
      row[x] = image.at(factor ? x / factor : x * turned.width / placed.width, from);
  }

  result.oneBit = oneBit;
  if (result.oneBit) {
    if (options.dither)
      diffuse(result.grey, pageDots);
    else
      threshold(result.grey);
  }

  if (factor == 0) {
    result.warning = fmt::format(
        "The image is {} x {} pixels, larger than the page of {} x {} dots at {} dpi: it was "
        "shrunk to {:.3f}x, so bars and fine lines may print unevenly. Send it at {} x {} pixels "
        "or less to print it 1:1.",
        picture.width, picture.height, pageDots.width, pageDots.height, dpi, result.scale,
        result.turn == Turn::none ? pageDots.width : pageDots.height,
        result.turn == Turn::none ? pageDots.height : pageDots.width);
  } else if (factor > 1) {
    result.warning = fmt::format(
        "The image is {} x {} pixels and was enlarged {}x, each pixel as {} x {} dots, to fill "
        "the page of {} x {} dots at {} dpi.",
        picture.width, picture.height, factor, factor, factor, pageDots.width, pageDots.height,
        dpi);
  }
  return result;
}

}  // namespace tovra::printing
