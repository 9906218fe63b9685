#include "engine/printing/label_page.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace tovra::printing {
namespace {

constexpr int kHundredthsPerInch = 2540;
constexpr int kLargestLabelWidth = 10800;  // 108 mm, 4.25 in
constexpr int kThreshold = 128;

// The image as grey levels, or nothing when its samples are grey already.
std::vector<std::uint8_t> greyLevels(const Picture& picture) {
  const std::size_t pixels = picture.width * picture.height;
  const int channels = picture.channels;
  if (channels < 1 || channels > 4 || picture.samples.size() < pixels * channels)
    throw std::invalid_argument("The decoded image does not hold its pixels");
  if (channels == 1) return {};
  std::vector<std::uint8_t> grey(pixels);
  greyRow(picture.samples.data(), channels, pixels, grey.data());
  return grey;
}

// The weighted parts of a colour's grey level, 1000 times over (with the rounding in the red one):
// looked up rather than multiplied, which makes the busiest loop of a page a fifth faster.
struct GreyWeights {
  std::uint32_t red[256], green[256], blue[256];
  constexpr GreyWeights() : red(), green(), blue() {
    for (std::uint32_t v = 0; v < 256; ++v) {
      red[v] = 299 * v + 500;
      green[v] = 587 * v;
      blue[v] = 114 * v;
    }
  }
};
constexpr GreyWeights kWeights;

// greyRow for a fixed number of channels, which the compiler can make a tight loop of.
template <int channels>
void greyLevelsOf(const std::uint8_t* in, std::size_t pixels, std::uint8_t* grey) {
  for (std::size_t i = 0; i < pixels; ++i, in += channels) {
    std::uint32_t level = std::uint32_t{in[0]};
    if constexpr (channels >= 3)
      level = (kWeights.red[in[0]] + kWeights.green[in[1]] + kWeights.blue[in[2]]) / 1000;
    if constexpr (channels == 2 || channels == 4) {
      const std::uint32_t alpha = in[channels - 1];
      level = (level * alpha + 255u * (255 - alpha) + 127) / 255;
    }
    grey[i] = static_cast<std::uint8_t>(level);
  }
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

// Walks the image through its turn: the turned image's pixel (x, y) is at
// origin + x * across + y * down in the rows of the original.
struct TurnedImage {
  TurnedImage(const std::uint8_t* grey, Dots size, Turn turn) : grey(grey) {
    const auto width = static_cast<std::ptrdiff_t>(size.width);
    const auto height = static_cast<std::ptrdiff_t>(size.height);
    switch (turn) {
      case Turn::none:
        this->size = size;
        across = 1;
        down = width;
        break;
      case Turn::counterClockwise:  // the top row becomes the left column, read upwards
        this->size = {size.height, size.width};
        origin = width - 1;
        across = width;
        down = -1;
        break;
      case Turn::clockwise:  // the top row becomes the right column, read downwards
        this->size = {size.height, size.width};
        origin = (height - 1) * width;
        across = -width;
        down = 1;
        break;
    }
  }

  const std::uint8_t* grey;
  Dots size;
  std::ptrdiff_t origin = 0;
  std::ptrdiff_t across = 1;
  std::ptrdiff_t down = 0;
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

}  // namespace

void greyRow(const std::uint8_t* samples, int channels, std::size_t pixels, std::uint8_t* grey) {
  switch (channels) {
    case 1:
      std::copy_n(samples, pixels, grey);
      break;
    case 2:
      greyLevelsOf<2>(samples, pixels, grey);
      break;
    case 3:
      greyLevelsOf<3>(samples, pixels, grey);
      break;
    case 4:
      greyLevelsOf<4>(samples, pixels, grey);
      break;
    default:
      throw std::invalid_argument("The decoded image does not hold its pixels");
  }
}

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

LabelPage labelPage(const Picture& picture, const PageGeometry& page, const LabelOptions& options,
                    std::vector<std::uint8_t> reuse) {
  return labelPage(picture, printableDots(page), page.xDpi, printsInOneBit(page), options,
                   std::move(reuse));
}

LabelPage labelPage(const Picture& picture, Dots pageDots, int dpi, bool oneBit,
                    const LabelOptions& options, std::vector<std::uint8_t> reuse) {
  if (pageDots.width == 0 || pageDots.height == 0)
    throw std::invalid_argument("The page has no printable dots");
  if (picture.width == 0 || picture.height == 0)
    throw std::invalid_argument("The image has no pixels");

  const auto converted = greyLevels(picture);
  const Dots original{picture.width, picture.height};
  LabelPage result;
  result.size = pageDots;
  result.turn = turnFor(original, pageDots, options.rotate);
  const TurnedImage image(converted.empty() ? picture.samples.data() : converted.data(), original,
                          result.turn);
  const Dots turned = image.size;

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

  // Centred on white; each dot takes the pixel it falls on. A row of dots is made once per
  // image row, and the rows of the same image row are copies of it. A fixed threshold is the
  // same before scaling as after, so it is applied as the row is made. Only the margins around
  // the image are painted white: the image covers the rest.
  result.oneBit = oneBit;
  const bool thresholded = oneBit && !options.dither;
  const std::size_t left = (pageDots.width - placed.width) / 2;
  const std::size_t top = (pageDots.height - placed.height) / 2;
  const std::size_t right = pageDots.width - placed.width - left;
  result.grey = std::move(reuse);
  result.grey.resize(pageDots.width * pageDots.height);
  auto* dots = result.grey.data();
  std::fill_n(dots, top * pageDots.width, 255);
  std::fill(dots + (top + placed.height) * pageDots.width, dots + result.grey.size(), 255);
  std::vector<std::ptrdiff_t> columns(placed.width);
  for (std::size_t x = 0; x < placed.width; ++x) {
    const std::size_t column = factor ? x / factor : x * turned.width / placed.width;
    columns[x] = static_cast<std::ptrdiff_t>(column) * image.across;
  }
  const bool straight = factor == 1 && image.across == 1;
  const std::uint8_t* previous = nullptr;
  std::size_t previousFrom = 0;
  for (std::size_t y = 0; y < placed.height; ++y) {
    const std::size_t from = factor ? y / factor : y * turned.height / placed.height;
    auto* line = dots + (top + y) * pageDots.width;
    std::fill_n(line, left, 255);
    std::fill_n(line + left + placed.width, right, 255);
    auto* row = line + left;
    if (previous && from == previousFrom) {
      std::copy_n(previous, placed.width, row);
      continue;
    }
    const std::uint8_t* start =
        image.grey + image.origin + static_cast<std::ptrdiff_t>(from) * image.down;
    if (straight && thresholded) {
      for (std::size_t x = 0; x < placed.width; ++x)
        row[x] = start[x] < kThreshold ? 0 : 255;
    } else if (straight) {
      std::copy_n(start, placed.width, row);
    } else if (thresholded) {
      for (std::size_t x = 0; x < placed.width; ++x)
        row[x] = start[columns[x]] < kThreshold ? 0 : 255;
    } else {
      for (std::size_t x = 0; x < placed.width; ++x)
        row[x] = start[columns[x]];
    }
    previous = row;
    previousFrom = from;
  }
  if (oneBit && options.dither) diffuse(result.grey, pageDots);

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
