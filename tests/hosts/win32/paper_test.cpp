#include "hosts/win32/paper.hpp"

#include <gtest/gtest.h>

namespace tovra::hosts::win32 {
namespace {

TEST(PaperForPage, TakesTheFirstListedPaperWithinOneMillimetreElseACustomSize) {
  const std::vector<Paper> papers = {
      {9, "A4", 210, 297},
      {1, "Letter", 215.9, 279.4},
      {256, "Label 4 x 6", 101.6, 152.4},
      {257, "Label 4 x 6 (copy)", 101.6, 152.4},
  };
  struct Case {
    double width, height;
    short id;  // 0: a custom size
    short customWidth, customLength;
  };
  const Case cases[] = {
      {210, 297, 9, 0, 0},         {209.0, 298.0, 9, 0, 0},    // both sides just within 1 mm
      {215.9, 279.4, 1, 0, 0},     {101.6, 152.4, 256, 0, 0},  // the first of two equal sizes
      {297, 210, 0, 2970, 2100},                               // turned sideways is another size
      {208.9, 297, 0, 2089, 2970},                             // just over 1 mm off
      {50.8, 25.4, 0, 508, 254},  // a small label: tenths of a millimetre, rounded
      {50.84, 25.46, 0, 508, 255},
  };
  for (const auto& c : cases) {
    const auto chosen = paperForPage(papers, c.width, c.height);
    if (c.id != 0) {
      ASSERT_TRUE(std::holds_alternative<Paper>(chosen)) << c.width << " x " << c.height;
      EXPECT_EQ(std::get<Paper>(chosen).id, c.id) << c.width << " x " << c.height;
    } else {
      ASSERT_TRUE(std::holds_alternative<CustomPaper>(chosen)) << c.width << " x " << c.height;
      EXPECT_EQ(std::get<CustomPaper>(chosen).width, c.customWidth);
      EXPECT_EQ(std::get<CustomPaper>(chosen).length, c.customLength);
    }
  }
  EXPECT_TRUE(std::holds_alternative<CustomPaper>(paperForPage({}, 210, 297)));
}

}  // namespace
}  // namespace tovra::hosts::win32
