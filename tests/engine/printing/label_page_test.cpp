#include "engine/printing/label_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovra::printing {
namespace {

constexpr int k4in = 10160;  // hundredths of a millimetre
constexpr int k6in = 15240;

PageGeometry label4x6(int dpi) {
  return {.xDpi = dpi, .yDpi = dpi, .width = k4in, .height = k6in};
}

// A white image with a black square of `mark` pixels in its top-left corner, so that where the
// corner lands tells the turn, and the square's size on the page the scale.
Picture markedImage(std::size_t width, std::size_t height, std::size_t mark = 10) {
  Picture picture{width, height, 1, std::vector<std::uint8_t>(width * height, 255)};
  for (std::size_t y = 0; y < mark; ++y)
    std::fill_n(picture.samples.begin() + y * width, mark, 0);
  return picture;
}

struct Box {
  std::size_t left, top, right, bottom;  // right and bottom are past the last dot
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << "[" << box.left << "," << box.top << " - " << box.right << "," << box.bottom << ")";
}

// The smallest box around the page's black dots.
Box blackBox(const LabelPage& page) {
  Box box{page.size.width, page.size.height, 0, 0};
  for (std::size_t y = 0; y < page.size.height; ++y) {
    for (std::size_t x = 0; x < page.size.width; ++x) {
      if (page.grey[y * page.size.width + x] != 0) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
             std::max(box.bottom, y + 1)};
    }
  }
  return box;
}

// The labels that shops send, on 4x6 stock at 203 and 300 dpi: where the image's top-left
// corner lands (the 10-pixel mark, scaled), the factor and the turn.
TEST(LabelPageTest, TurnsScalesByWholeFactorsAndCentres) {
  struct Case {
    std::size_t width, height;
    int dpi;
    Rotate rotate;
    double scale;
    Turn turn;
    Box mark;
    bool warns;
  };
  const Case cases[] = {
      // Exact: one pixel to one dot.
      {812, 1218, 203, Rotate::automatic, 1, Turn::none, {0, 0, 10, 10}, false},
      {1200, 1800, 300, Rotate::automatic, 1, Turn::none, {0, 0, 10, 10}, false},
      // Landscape onto portrait stock: counter-clockwise by default, the top-left corner goes to
      // the bottom left; clockwise puts it top right.
      {1218, 812, 203, Rotate::automatic, 1, Turn::counterClockwise, {0, 1208, 10, 1218}, false},
      {1218,
       812,
       203,
       Rotate::counterClockwise,
       1,
       Turn::counterClockwise,
       {0, 1208, 10, 1218},
       false},
      {1218, 812, 203, Rotate::clockwise, 1, Turn::clockwise, {802, 0, 812, 10}, false},
      // A little smaller than the page: 1:1, centred.
      {800, 1200, 203, Rotate::automatic, 1, Turn::none, {6, 9, 16, 19}, false},
      // Half the page: twice, every pixel a 2 x 2 square, centred.
      {400, 600, 203, Rotate::automatic, 2, Turn::none, {6, 9, 26, 29}, true},
      {400, 600, 300, Rotate::automatic, 3, Turn::none, {0, 0, 30, 30}, true},
      {600, 400, 300, Rotate::automatic, 3, Turn::counterClockwise, {0, 1770, 30, 1800}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.dpi);
    const auto page = labelPage(markedImage(c.width, c.height), label4x6(c.dpi), {c.rotate});
    EXPECT_EQ(page.size, c.dpi == 203 ? (Dots{812, 1218}) : (Dots{1200, 1800}));
    EXPECT_EQ(page.grey.size(), page.size.width * page.size.height);
    EXPECT_EQ(page.scale, c.scale);
    EXPECT_EQ(page.turn, c.turn);
    EXPECT_EQ(blackBox(page), c.mark);
    EXPECT_EQ(page.warning.empty(), !c.warns) << page.warning;
    EXPECT_TRUE(page.oneBit);
    // Made in a used buffer, larger and black all over, the page is the same.
    const auto again = labelPage(markedImage(c.width, c.height), label4x6(c.dpi), {c.rotate},
                                 std::vector<std::uint8_t>(1300 * 1900, 0));
    EXPECT_EQ(again.grey, page.grey);
  }
}

// An image larger than the page, or one that may not be turned, is shrunk to fit, centred, and
// the result says why the label is not 1:1.
TEST(LabelPageTest, ShrinksOnlyWhatDoesNotFitAndSaysSo) {
  const auto large = labelPage(markedImage(1200, 1800, 30), label4x6(203), {});
  EXPECT_NEAR(large.scale, 812.0 / 1200, 1e-9);
  EXPECT_EQ(large.turn, Turn::none);
  EXPECT_EQ(blackBox(large), (Box{0, 0, 21, 21}));
  EXPECT_NE(large.warning.find("1200 x 1800 pixels"), std::string::npos) << large.warning;
  EXPECT_NE(large.warning.find("812 x 1218 dots at 203 dpi"), std::string::npos) << large.warning;

  const auto unturned = labelPage(markedImage(1218, 812, 30), label4x6(203), {Rotate::none});
  EXPECT_EQ(unturned.turn, Turn::none);
  EXPECT_NEAR(unturned.scale, 812.0 / 1218, 1e-9);
  // 812 x 541 dots, centred on the page's height.
  EXPECT_EQ(blackBox(unturned), (Box{0, 338, 20, 358}));
  EXPECT_FALSE(unturned.warning.empty());
}

// A page of the printer's own dots: the printable area, rounded down.
TEST(LabelPageTest, CountsThePrintableDotsRoundedDown) {
  const std::pair<PageGeometry, Dots> cases[] = {
      {label4x6(203), {812, 1218}},
      {label4x6(300), {1200, 1800}},
      {label4x6(600), {2400, 3600}},
      // 2.25 x 1.25 in: 456.75 x 253.75 dots.
      {{.xDpi = 203, .yDpi = 203, .width = 5715, .height = 3175}, {456, 253}},
      // Margins of 1 mm around.
      {{.xDpi = 203,
        .yDpi = 203,
        .width = k4in,
        .height = k6in,
        .left = 100,
        .right = 100,
        .top = 100,
        .bottom = 100},
       {796, 1202}},
      {{.xDpi = 0, .yDpi = 0, .width = k4in, .height = k6in}, {0, 0}},
  };
  for (const auto& [geometry, dots] : cases)
    EXPECT_EQ(printableDots(geometry), dots) << geometry.xDpi << " " << geometry.width;
  EXPECT_THROW(labelPage(markedImage(10, 10), {}, {}), std::invalid_argument);
}

// Label printers get black and white by a fixed threshold (anti-aliased edges become clean
// edges, not noise) or, asked for, by error diffusion; colour printers and wide pages keep
// their grey. Alpha is laid over white paper.
TEST(LabelPageTest, ThresholdsForLabelPrintersOnly) {
  // Grey levels around the threshold, in grey, RGB and grey-alpha.
  const Picture grey{4, 1, 1, {0, 127, 128, 255}};
  const Picture rgb{4, 1, 3, {0, 0, 0, 127, 127, 127, 128, 128, 128, 255, 255, 255}};
  const Picture alpha{4, 1, 2, {0, 255, 0, 0, 127, 255, 0, 1}};
  const PageGeometry small{.xDpi = 203, .yDpi = 203, .width = 254, .height = 254};  // 20 x 20
  for (const auto* picture : {&grey, &rgb}) {
    const auto page = labelPage(*picture, small, {});
    EXPECT_TRUE(page.oneBit);
    EXPECT_EQ(page.scale, 5);
    // The middle row: 5 dots per pixel.
    const auto* row = page.grey.data() + 10 * 20;
    EXPECT_EQ(std::vector(row, row + 20),
              (std::vector<std::uint8_t>{0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
                                         255, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
  }
  const auto laidOverWhite = labelPage(alpha, small, {});
  const auto* row = laidOverWhite.grey.data() + 10 * 20;
  EXPECT_EQ((std::vector{row[0], row[5], row[10], row[15]}),
            (std::vector<std::uint8_t>{0, 255, 0, 255}));

  // An office laser: colour, or a page wider than a label, keeps the levels.
  auto colour = small;
  colour.colour = true;
  auto a4 = PageGeometry{.xDpi = 10, .yDpi = 10, .width = 21000, .height = 29700};
  for (const auto& geometry : {colour, a4}) {
    const auto page = labelPage(grey, geometry, {});
    EXPECT_FALSE(page.oneBit);
    EXPECT_NE(std::find(page.grey.begin(), page.grey.end(), 127), page.grey.end());
  }

  // A mid-grey field: thresholded it is all white; diffused about half of it is black.
  const Picture field{20, 20, 1, std::vector<std::uint8_t>(400, 128)};
  const auto plain = labelPage(field, small, {});
  EXPECT_EQ(std::count(plain.grey.begin(), plain.grey.end(), 0), 0);
  const auto dithered = labelPage(field, small, {.dither = true});
  const auto black = std::count(dithered.grey.begin(), dithered.grey.end(), 0);
  EXPECT_EQ(black + std::count(dithered.grey.begin(), dithered.grey.end(), 255), 400);
  EXPECT_NEAR(black, 200, 10);
}

TEST(LabelPageTest, ReadsTheRotateOption) {
  const std::pair<const char*, std::optional<Rotate>> cases[] = {
      {"auto", Rotate::automatic}, {"cw", Rotate::clockwise}, {"ccw", Rotate::counterClockwise},
      {"none", Rotate::none},      {"CW", std::nullopt},      {"", std::nullopt},
      {"90", std::nullopt}};
  for (const auto& [text, rotate] : cases)
    EXPECT_EQ(rotateOption(text), rotate) << text;
}

}  // namespace
}  // namespace tovra::printing
