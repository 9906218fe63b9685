/*
 * Picks the paper for a page: the first close match in the driver's order, or a custom size that
 * fits DEVMODE's short fields.
 */
#include "hosts/win32/paper.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovra::hosts::win32 {
namespace {

// 50.8 mm gives 508; 0 is raised to 1, and 5000 mm is capped at 32767.
short tenths(double mm) {
  const double value = std::round(mm * 10);
  return static_cast<short>(std::clamp(value, 1.0, double{std::numeric_limits<short>::max()}));
}

}  // namespace

std::variant<Paper, CustomPaper> paperForPage(const std::vector<Paper>& papers, double width,
                                              double height) {
  for (const auto& paper : papers) {
    if (std::fabs(paper.width - width) <= 1.0 && std::fabs(paper.height - height) <= 1.0)
      return paper;
  }
  return CustomPaper{tenths(width), tenths(height)};
}

}  // namespace tovra::hosts::win32
