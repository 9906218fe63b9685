// How printer records read on a printer card.
#include "engine/operator/printer_record.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tovra::operator_ {
namespace {

using printing::ChannelMap;
using printing::ChannelValue;

// Ties a printer record to the full text paperLine must return for it. A width or height that is
// not usable turns the entire line into "Paper: unknown"; the good half is not shown alone.
struct PaperLineCase {
  // Becomes the suffix of the generated test's name, so it must be unique within the suite and
  // made of letters, digits and underscores.
  const char* name;
  ChannelMap record;
  std::string line;
};

class PaperLine : public ::testing::TestWithParam<PaperLineCase> {};

TEST_P(PaperLine, RoundsToWholeMillimetres) {
  EXPECT_EQ(paperLine(GetParam().record), GetParam().line);
}

// 101.6 goes up to 102 and 152.4 down to 152. The halves rule out rounding to even, which would
// make 2.5 x 0.5 into 2mm x 0mm instead of 3mm x 1mm. Numeric text is not parsed, and true does
// not count as 1.
INSTANTIATE_TEST_SUITE_P(
    Records, PaperLine,
    ::testing::Values(
        PaperLineCase{
            "Label", {{"paperWidth", 101.6}, {"paperHeight", 152.4}}, "Paper: 102mm x 152mm"},
        PaperLineCase{
            "HalvesGoUp", {{"paperWidth", 2.5}, {"paperHeight", 0.5}}, "Paper: 3mm x 1mm"},
        PaperLineCase{
            "Integers", {{"paperWidth", 210}, {"paperHeight", 297}}, "Paper: 210mm x 297mm"},
        PaperLineCase{"NoWidth", {{"paperHeight", 297}}, "Paper: unknown"},
        PaperLineCase{"NoHeight", {{"paperWidth", 210}}, "Paper: unknown"},
        PaperLineCase{"AbsentWidth",
                      {{"paperWidth", ChannelValue()}, {"paperHeight", 297}},
                      "Paper: unknown"},
        PaperLineCase{"TextWidth", {{"paperWidth", "210"}, {"paperHeight", 297}}, "Paper: unknown"},
        PaperLineCase{
            "WidthNotFinite",
            {{"paperWidth", std::numeric_limits<double>::infinity()}, {"paperHeight", 297}},
            "Paper: unknown"},
        PaperLineCase{
            "BooleanWidth", {{"paperWidth", true}, {"paperHeight", 297}}, "Paper: unknown"}),
    [](const auto& info) { return info.param.name; });

struct NameCase {
  const char* name;
  ChannelMap record;
  std::string title;
  // Expected from hasName: it asks for a present value, not for text, so the number 12 counts.
  bool named;
  bool isDefault;
};

class NameAndDefault : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameAndDefault, AbsentCountsAsNone) {
  EXPECT_EQ(printerTitle(GetParam().record), GetParam().title);
  EXPECT_EQ(hasName(GetParam().record), GetParam().named);
  EXPECT_EQ(isDefaultPrinter(GetParam().record), GetParam().isDefault);
}

// A key holding an empty ChannelValue reads the same as a missing key. isDefault must be a real
// boolean: the integer 1 gives false.
INSTANTIATE_TEST_SUITE_P(
    Records, NameAndDefault,
    ::testing::Values(
        NameCase{"NamedDefault", {{"name", "Zebra"}, {"isDefault", true}}, "Zebra", true, true},
        NameCase{"NoIsDefault", {{"name", "Zebra"}}, "Zebra", true, false},
        NameCase{
            "IsDefaultNotABoolean", {{"name", "Zebra"}, {"isDefault", 1}}, "Zebra", true, false},
        NameCase{"NoName", {{"isDefault", false}}, "Unknown Printer", false, false},
        NameCase{"AbsentName", {{"name", ChannelValue()}}, "Unknown Printer", false, false},
        // A name that is no text is shown in its text form.
        NameCase{"NumberName", {{"name", 12}}, "12", true, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tovra::operator_
