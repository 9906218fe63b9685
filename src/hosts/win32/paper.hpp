// Paper sizes of a Windows printer, and the choice of one for a page size.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace tovra::hosts::win32 {

struct Paper {
  short id = 0;      // the driver's paper id (DMPAPER_*), as DEVMODE's dmPaperSize
  std::string name;  // the driver's name for it
  double width = 0;  // millimetres
  double height = 0;
};

// A paper size that the driver does not list, in tenths of a millimetre (DEVMODE's dmPaperWidth
// and dmPaperLength).
struct CustomPaper {
  short width = 0;
  short length = 0;
};

// The paper for a page of width x height millimetres: the first listed paper whose sides are
// both within 1 mm, else a custom size of the page.
std::variant<Paper, CustomPaper> paperForPage(const std::vector<Paper>& papers, double width,
                                              double height);

}  // namespace tovra::hosts::win32
