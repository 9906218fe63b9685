/*
 * Checks, each from a table of cases, how a page size in millimetres is matched to a media name
 * and how a media size is turned into the text shown for it.
 */
#include "hosts/cups/media.hpp"

#include <gtest/gtest.h>

namespace tovra::hosts::cups {
namespace {

TEST(MediaTest, APageTakesTheFirstMediaWithinOneMillimetreElseACustomSize) {
  const std::vector<MediaSize> supported = {
      {"iso_a6_105x148mm", 104.78, 148.17, false},
      {"custom_4x6in_4x6in", 101.6, 152.4, false},
      {"custom_4x6in_4x6in_borderless", 101.6, 152.4, true},
  };
  struct Case {
    double width, height;
    std::string media;
  };
  // 102.6 x 151.4 is 1 mm off on both sides and still matches; 102.7 is 1.1 mm off and becomes
  // custom. The borderless twin has equal sides but is listed later, so it is not taken.
  const Case cases[] = {
      {101.6, 152.4, "custom_4x6in_4x6in"},   {102.6, 151.4, "custom_4x6in_4x6in"},
      {102.7, 152.4, "Custom.102.7x152.4mm"}, {105.0, 148.0, "iso_a6_105x148mm"},
      {152.4, 101.6, "Custom.152.4x101.6mm"}, {70.0, 70.0, "Custom.70x70mm"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mediaForPage(supported, c.width, c.height), c.media) << c.width << "x" << c.height;
  }
}

TEST(MediaTest, DisplayNamesAreCommonNamesOrSidesWithTheirUnit) {
  // "w288h432" holds no sides with a unit, so its millimetre fields are shown.
  const std::pair<MediaSize, std::string> cases[] = {
      {{"iso_a4_210x297mm", 210, 297, false}, "A4"},
      {{"na_letter_8.5x11in_borderless", 215.9, 279.4, true}, "Letter (Borderless)"},
      {{"na_index-4x6_4x6in", 101.6, 152.4, false}, "4 x 6 in"},
      {{"custom_50.8x9.17mm_50.8x9.17mm_borderless", 50.8, 9.17, true},
       "50.8 x 9.17 mm (Borderless)"},
      {{"w288h432", 101.6, 152.4, false}, "101.6 x 152.4 mm"},
  };
  for (const auto& [size, name] : cases)
    EXPECT_EQ(displayName(size), name) << size.media;
}

}  // namespace
}  // namespace tovra::hosts::cups
