#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/printing/printer.hpp"
#include "hosts/cups/cups_host.hpp"
#include "support/cups_queues.hpp"
#include "support/fake_printing_host.hpp"
#include "support/run_coroutine.hpp"
#include "support/zpl_graphics.hpp"

namespace tovra::hosts::cups {
namespace {

using printing::Bytes;
using printing::ChannelMap;
using testing::CupsQueues;
using testing::DotBitmap;

constexpr const char* kData = "TOVRA-0123456789";

std::string run(const std::string& command, const std::string& input = {}) {
  const auto in =
      std::filesystem::temp_directory_path() / ("tovra-label-" + std::to_string(getpid()));
  std::ofstream(in, std::ios::binary) << input;
  FILE* pipe = popen(("(" + command + ") < " + in.string() + " 2>/dev/null").c_str(), "r");
  std::string out;
  char chunk[4096];
  while (auto n = pipe ? fread(chunk, 1, sizeof chunk, pipe) : 0)
    out.append(chunk, n);
  if (pipe) pclose(pipe);
  std::filesystem::remove(in);
  return out;
}

// What zbarimg reads in the bitmap, one symbol a line.
std::string scan(const DotBitmap& bitmap) {
  const auto file =
      std::filesystem::temp_directory_path() / ("tovra-label-" + std::to_string(getpid()) + ".pgm");
  std::ofstream(file, std::ios::binary) << bitmap.pgm();
  auto text = run("zbarimg -q --raw " + file.string());
  std::filesystem::remove(file);
  return text;
}

// A white label of width x height pixels with a Code 128 barcode of `module`-pixel modules
// (drawn by zint) near its middle and a black 8-module square in its top-left corner, as PNG;
// `smoothed` blurs every edge into grey, as a label rendered with anti-aliasing has it.
struct Label {
  Bytes png;
  std::size_t barcodeWidth;  // pixels, quiet zones included
};

Label makeLabel(std::size_t width, std::size_t height, std::size_t module, bool smoothed = false) {
  std::istringstream barcode(
      run("zint -b 20 --notext --whitesp=10 --height=40 --direct "
          "--filetype=PNG --scale=" +
          std::to_string(module / 2.0) + " -d " + kData + " | pngtopnm | ppmtopgm"));
  std::string magic;
  std::size_t bw = 0, bh = 0, depth = 0;
  barcode >> magic >> bw >> bh >> depth;
  barcode.get();
  std::string bars(bw * bh, '\0');
  barcode.read(bars.data(), bars.size());
  std::string pgm(width * height, '\xff');
  const std::size_t left = (width - bw) / 2, top = height / 2;
  for (std::size_t y = 0; y < bh; ++y)
    std::copy_n(bars.data() + y * bw, bw, pgm.data() + (top + y) * width + left);
  for (std::size_t y = 0; y < 8 * module; ++y)
    std::fill_n(pgm.data() + y * width, 8 * module, '\0');
  const auto text =
      run(smoothed ? "pnmsmooth | pnmtopng" : "pnmtopng",
          "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + pgm);
  return {Bytes(text.begin(), text.end()), bw};
}

// Two queues of the sample ZPL driver, at 203 and at 300 dpi.
class LabelPrintTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(CupsQueues::schedulerRunning()) << "no CUPS scheduler: run scripts/start-cupsd";
    queues = new CupsQueues;
    at203 = queues->add("Label203", testing::kZebraModel);
    at300 = queues->add("Label300", testing::kZebraModel);
    queues->command("lpadmin -o Resolution=300dpi -p", at300);
  }
  static void TearDownTestSuite() {
    delete queues;
    queues = nullptr;
  }

  // Prints `label` on 4x6 stock and reads back the driver's graphic.
  std::pair<ChannelMap, std::optional<DotBitmap>> print(const std::string& queue, Bytes label,
                                                        int copies = 1, double width = 101.6,
                                                        double height = 152.4,
                                                        printing::PrintOptions options = {}) {
    const auto output = queues->outputFile(queue);
    std::filesystem::remove(output);
    auto result = testing::runCoroutine(printing::Printer().printDocument(
        queue, std::move(label), width, height, copies, "Label", {}, std::move(options)));
    const auto* id = result.find("jobId");
    if (!id || !id->get<std::int64_t>()) return {result, std::nullopt};
    auto job = CupsQueues::jobWhenEnded(static_cast<int>(*id->get<std::int64_t>()),
                                        std::chrono::seconds(60));
    if (!job || job->state != IPP_JSTATE_COMPLETED) return {result, std::nullopt};
    std::ifstream in(output, std::ios::binary);
    zpl = std::string(std::istreambuf_iterator<char>(in), {});
    return {result, testing::zplGraphic(zpl)};
  }

  static inline CupsQueues* queues = nullptr;
  static inline std::string at203;
  static inline std::string at300;
  std::string zpl;
  testing::InstalledChannel installed{makeCupsHost()};
};

// The lengths of the runs of equal dots along a line.
std::vector<std::size_t> runs(const DotBitmap& bitmap, std::size_t line, bool rows,
                              std::size_t from, std::size_t to) {
  std::vector<std::size_t> lengths;
  std::optional<bool> last;
  for (std::size_t i = from; i < to; ++i) {
    const bool dot = rows ? bitmap.at(i, line) : bitmap.at(line, i);
    if (dot == last) {
      ++lengths.back();
    } else {
      lengths.push_back(1);
      last = dot;
    }
  }
  return lengths;
}

// Labels as shops send them, on 4x6 stock: each prints upright (the corner square where the
// turn puts it), one pixel to a whole square of dots, centred, with every bar a whole number of
// modules, and the barcode scans.
TEST_F(LabelPrintTest, LabelsPrintUprightInWholeDotsAndScan) {
  struct Case {
    std::size_t width, height, module;
    std::string* queue;
    std::size_t factor;
    std::string turn;
    std::size_t cornerX, cornerY;  // where the corner square's top-left dot lands
  };
  const Case cases[] = {
      {812, 1218, 2, &at203, 1, "none", 0, 0},  {1218, 812, 2, &at203, 1, "ccw", 0, 1218 - 16},
      {800, 1200, 2, &at203, 1, "none", 6, 9},  {400, 600, 1, &at203, 2, "none", 6, 9},
      {1200, 1800, 3, &at300, 1, "none", 0, 0}, {400, 600, 1, &at300, 3, "none", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " on " << *c.queue);
    const auto label = makeLabel(c.width, c.height, c.module);
    auto [result, bitmap] = print(*c.queue, label.png);
    ASSERT_TRUE(bitmap) << "no graphic in: " << zpl.substr(0, 200);
    const bool dpi300 = c.queue == &at300;
    const std::size_t pageWidth = dpi300 ? 1200 : 812, pageHeight = dpi300 ? 1800 : 1218;
    EXPECT_GE(bitmap->width, pageWidth);
    EXPECT_EQ(bitmap->height, pageHeight);
    EXPECT_EQ(*result.find("turn")->get<std::string>(), c.turn);
    EXPECT_EQ(*result.find("scale")->get<double>(), static_cast<double>(c.factor));
    EXPECT_EQ(result.find("warning") != nullptr, c.factor != 1);

    // The corner square: all black, white just outside it.
    const std::size_t side = 8 * c.module * c.factor;
    for (std::size_t y = c.cornerY; y < c.cornerY + side; ++y) {
      for (std::size_t x = c.cornerX; x < c.cornerX + side; ++x) {
        ASSERT_TRUE(bitmap->at(x, y)) << x << "," << y;
      }
    }
    if (c.cornerX + side < pageWidth) {
      EXPECT_FALSE(bitmap->at(c.cornerX + side, c.cornerY));
    }
    if (c.cornerY > 0) {
      EXPECT_FALSE(bitmap->at(c.cornerX, c.cornerY - 1));
    }

    // Across the bars, through the barcode's middle: every bar and gap is whole modules.
    const std::size_t moduleDots = c.module * c.factor;
    const bool turned = c.turn != "none";
    const std::size_t across = label.barcodeWidth * c.factor;
    const std::size_t length = turned ? pageHeight : pageWidth;
    const std::size_t start = (length - across) / 2;
    const std::size_t line = turned ? c.cornerX + (c.height / 2 + 20 * c.module) * c.factor
                                    : c.cornerY + (c.height / 2 + 20 * c.module) * c.factor;
    const auto lengths = runs(*bitmap, line, !turned, start, start + across);
    EXPECT_GE(lengths.size(), 30u);
    for (std::size_t i = 1; i + 1 < lengths.size(); ++i)
      EXPECT_EQ(lengths[i] % moduleDots, 0u) << "run " << i << " of " << lengths[i] << " dots";

    EXPECT_EQ(scan(*bitmap), std::string(kData) + "\n");
  }
}

// Grey, anti-aliased edges on a 1-bit printer become clean edges by the fixed threshold, not a
// fringe of dithered dots: every bar stays a whole number of modules.
TEST_F(LabelPrintTest, AntiAliasedEdgesPrintAsWholeBars) {
  const auto label = makeLabel(812, 1218, 2, true);
  auto [result, bitmap] = print(at203, label.png);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(*result.find("scale")->get<double>(), 1);
  const std::size_t start = (812 - label.barcodeWidth) / 2;
  for (const std::size_t line : {1218 / 2 + 10, 1218 / 2 + 40, 1218 / 2 + 70}) {
    const auto lengths = runs(*bitmap, line, true, start, start + label.barcodeWidth);
    EXPECT_GE(lengths.size(), 30u);
    for (std::size_t i = 1; i + 1 < lengths.size(); ++i)
      EXPECT_EQ(lengths[i] % 2, 0u) << "row " << line << ", run " << i << ": " << lengths[i];
  }
  EXPECT_EQ(scan(*bitmap), std::string(kData) + "\n");
}

// A 300 dpi label on a 203 dpi printer cannot print 1:1: it is shrunk to fit, still scans,
// and the result says so.
TEST_F(LabelPrintTest, ALabelLargerThanThePageIsShrunkAndSaysSo) {
  auto [result, bitmap] = print(at203, makeLabel(1200, 1800, 3).png);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->height, 1218u);
  EXPECT_LT(*result.find("scale")->get<double>(), 1);
  ASSERT_TRUE(result.find("warning"));
  EXPECT_NE(result.find("warning")->get<std::string>()->find("203 dpi"), std::string::npos);
  EXPECT_EQ(scan(*bitmap), std::string(kData) + "\n");
}

// A page asked in landscape form takes the printer's portrait stock of that size, with the
// label turned onto it: the way the client asks, or counter-clockwise.
TEST_F(LabelPrintTest, ALandscapePageIsPortraitStockWithATurn) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "ccw"}, {"ccw", "ccw"}, {"cw", "cw"}};
  for (const auto& [rotate, turn] : cases) {
    SCOPED_TRACE(turn);
    auto [result, bitmap] = print(at203, makeLabel(1218, 812, 2).png, 1, 152.4, 101.6,
                                  {.rotate = rotate, .dither = std::nullopt});
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->height, 1218u);
    EXPECT_EQ(*result.find("turn")->get<std::string>(), turn);
    EXPECT_EQ(result.find("warning"), nullptr);
    // The corner square: bottom left when turned counter-clockwise, top right clockwise.
    EXPECT_TRUE(turn == "ccw" ? bitmap->at(0, 1217) && !bitmap->at(0, 0)
                              : bitmap->at(811, 0) && !bitmap->at(0, 1217));
    EXPECT_EQ(scan(*bitmap), std::string(kData) + "\n");
  }
  const auto job = CupsQueues::jobs(at203).back();
  EXPECT_EQ(CupsQueues::job(job)->media, "na_index-4x6_4x6in_borderless");
}

// Copies are the driver's: the page is sent once and printed as many times.
TEST_F(LabelPrintTest, CopiesRepeatOnePage) {
  auto [result, bitmap] = print(at203, makeLabel(812, 1218, 2).png, 3);
  ASSERT_TRUE(bitmap);
  std::size_t graphics = 0;
  for (auto at = zpl.find("~DG"); at != std::string::npos; at = zpl.find("~DG", at + 1))
    ++graphics;
  EXPECT_EQ(graphics, 1u);
  EXPECT_NE(zpl.find("^PQ3"), std::string::npos);
}

}  // namespace
}  // namespace tovra::hosts::cups
