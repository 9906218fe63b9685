// The test-print playground against a scripted printing host, a local image server and the real
// download-and-print.
#include "engine/operator/playground.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "operator_fixture.hpp"
#include "support/download_server.hpp"
#include "support/ports.hpp"
#include "support/printable_images.hpp"

namespace tovra::operator_ {
namespace {

using Property = Playground::Property;
using printing::ChannelError;
using printing::ChannelMap;
using printing::ChannelValue;
using printing::Records;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::paperSize;
using Tone = Message::Tone;

// An absent value: paperSize leaves the key out of the record for it, which is how the tests make
// a size without a name or a height.
const ChannelValue kNone;
const ChannelMap kLabels{{"name", "Labels"}};

// Puts a playground on the fixture's app state and records each notification and each message in
// order. The host answers what a test scripts on it, and its answers arrive when the loop is
// turned, so a test can look at the state between a request and its answer.
class PlaygroundTest : public testing::OperatorTest {
 protected:
  PlaygroundTest() {
    changes_ = playground_->subscribe(
        [this](Playground::Changes changes) { notifications_.push_back(changes); });
    messageSubscription_ =
        playground_->onMessage([this](const Message& message) { messages_.push_back(message); });
  }

  // Sizes the host answers for `printer`; any other printer has none.
  void sizesFor(const std::string& printer, const Records& sizes) {
    host_->script("getPaperSizes", [printer, sizes](const ChannelValue& args) -> ChannelValue {
      const auto* name = args.get<ChannelMap>()->find("printerName")->get<std::string>();
      return *name == printer ? testing::listOf(sizes) : testing::listOf({});
    });
  }

  // Chooses the printer at `index` and waits until its sizes have been applied.
  void choose(int index) {
    // The wait depends on isLoadingSizes being true as soon as choosePrinter returns: runUntil
    // tests its condition before it turns the loop, so a flag raised later would end the wait at
    // once.
    playground_->choosePrinter(index);
    ASSERT_TRUE(loop_.runUntil([&] { return !playground_->isLoadingSizes(); }));
  }

  std::vector<std::string> paperSizeRequests() const {
    std::vector<std::string> names;
    for (const auto& call : callsOf("getPaperSizes"))
      names.push_back(*call.args.get<ChannelMap>()->find("printerName")->get<std::string>());
    return names;
  }

  // Held by pointer so that a test can destroy the tab while its work is pending. It sits on app_
  // and loop_ of the base class, which are destroyed after it.
  std::unique_ptr<Playground> playground_ = std::make_unique<Playground>(app_);
  std::vector<Playground::Changes> notifications_;
  std::vector<Message> messages_;
  Subscription changes_;
  Subscription messageSubscription_;
};

TEST_F(PlaygroundTest, StartsWithTheInitialValues) {
  EXPECT_EQ(playground_->selectedPrinter(), std::nullopt);
  EXPECT_THAT(playground_->paperSizes(), IsEmpty());
  EXPECT_EQ(playground_->selectedPaper(), std::nullopt);
  EXPECT_EQ(playground_->widthMm(), 101.6);
  EXPECT_EQ(playground_->heightMm(), 152.4);
  EXPECT_EQ(playground_->widthText(), "101.6");
  EXPECT_EQ(playground_->heightText(), "152.4");
  EXPECT_THAT(playground_->imageUrlText(), ::testing::StartsWith("https://"));
  EXPECT_EQ(playground_->previewUrl(), playground_->imageUrlText());
  EXPECT_EQ(playground_->copies(), 1);
  EXPECT_FALSE(playground_->isLoadingSizes());
  EXPECT_FALSE(playground_->isTestPrinting());
  // With no paper chosen the caption says "Paper", although the dropdown already offers "Custom"
  // and its own text asks for a choice.
  EXPECT_EQ(playground_->caption(), "Paper \u2022 101.6mm x 152.4mm");
  EXPECT_THAT(playground_->paperLabels(), ElementsAre("Custom"));
  EXPECT_EQ(playground_->printerText(), "Select a printer");
  EXPECT_EQ(playground_->paperText(), "Select paper size");
  EXPECT_EQ(playground_->previewRatio(), 101.6 / 152.4);
}

// The Width field's text as the operator types it: one notification, the choice becomes "Custom"
// and the number changes only when the text reads as one.
struct WidthCase {
  const char* name;
  std::string text;
  // The number expected afterwards. 101.6 is the width the tab starts with, so in these cases it
  // means that the text was refused.
  double width;
};

class WidthText : public PlaygroundTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(WidthText, ReadsAsANumberOrKeepsTheOldOne) {
  const auto& [name, text, width] = GetParam();
  playground_->editWidth(text);
  EXPECT_EQ(notifications_.size(), 1u);
  EXPECT_EQ(playground_->widthText(), text);
  EXPECT_EQ(playground_->widthMm(), width);
  EXPECT_EQ(playground_->heightMm(), 152.4);
  // Refused text moves the choice to "Custom" as well: the switch follows from typing, not from a
  // readable number.
  EXPECT_EQ(playground_->selectedPaper(), "Custom");
  // The caption rounds to one decimal while widthMm keeps the full value: 5e-324 is stored as it
  // is and shown as 0.0.
  EXPECT_EQ(playground_->caption(),
            "Custom \u2022 " + fmt::format("{:.1f}", width) + "mm x 152.4mm");
}

// The accepted forms are plain decimals with an optional sign, point and exponent; units, a comma,
// hexadecimal and the names for infinity are refused. Overflow and underflow part ways: 1e-400
// becomes 0, whereas 1e400 is refused. The small fraction does not help "0.001e312", which is
// 1e309 and still above the largest double, about 1.8e308.
INSTANTIATE_TEST_SUITE_P(
    Texts, WidthText,
    ::testing::Values(
        WidthCase{"Whole", "80", 80.0}, WidthCase{"BlanksAround", "  80\t", 80.0},
        // QString::trimmed's white space, which the console always took away.
        WidthCase{"UnicodeSpacesAround", "\u00A080\u2003\u3000", 80.0},
        WidthCase{"Plus", "+80.5", 80.5}, WidthCase{"Minus", "-3", -3.0},
        WidthCase{"PointFirst", ".5", 0.5}, WidthCase{"PointLast", "5.", 5.0},
        WidthCase{"PointBeforeExponent", "1.e1", 10.0},
        WidthCase{"PointFirstWithExponent", ".5e1", 5.0}, WidthCase{"Exponent", "2.5e1", 25.0},
        WidthCase{"SignedExponent", "1E-1", 0.1}, WidthCase{"ExponentPlus", "1e+2", 100.0},
        WidthCase{"Underflow", "1e-400", 0.0}, WidthCase{"Subnormal", "5e-324", 5e-324},
        WidthCase{"Letters", "abc", 101.6}, WidthCase{"Empty", "", 101.6},
        WidthCase{"BlanksOnly", "   ", 101.6}, WidthCase{"Unit", "80mm", 101.6},
        WidthCase{"Comma", "80,5", 101.6}, WidthCase{"TwoPoints", "1.2.3", 101.6},
        WidthCase{"BareExponent", "1e", 101.6}, WidthCase{"ExponentAlone", "e5", 101.6},
        WidthCase{"SignAlone", "-", 101.6}, WidthCase{"PointAlone", ".", 101.6},
        WidthCase{"SignAndPoint", "+.", 101.6}, WidthCase{"BlankInside", "8 0", 101.6},
        // An overlong form of a space is no white space.
        WidthCase{"OverlongSpace", "80\xC0\xA0", 101.6}, WidthCase{"Hexadecimal", "0x50", 101.6},
        WidthCase{"Infinity", "Infinity", 101.6}, WidthCase{"Inf", "inf", 101.6},
        WidthCase{"NotANumber", "NaN", 101.6}, WidthCase{"Overflow", "1e400", 101.6},
        WidthCase{"OverflowBySmallFraction", "0.001e312", 101.6}),
    [](const auto& info) { return info.param.name; });

TEST_F(PlaygroundTest, AnUnderflowKeepsItsSign) {
  playground_->editWidth("-1e-400");
  // Negative zero compares equal to zero, so this line alone would pass for either sign; the
  // signbit check decides.
  EXPECT_EQ(playground_->widthMm(), 0.0);
  EXPECT_TRUE(std::signbit(playground_->widthMm()));
}

// Typing in Width redraws what depends on the width, never the dropdowns.
TEST_F(PlaygroundTest, AnEditNamesOnlyWhatItChanged) {
  fetch({kLabels});
  sizesFor("Labels", {paperSize("A4", 210, 297)});
  choose(0);
  // Clears what the fetch and the choice of A4 announced, so the indices below count edits alone.
  notifications_.clear();
  playground_->editWidth("200");
  ASSERT_EQ(notifications_.size(), 1u);
  // Going from A4 with 210.0 to a typed 200 changes the width and the paper choice together. The
  // height is not named, because 297.0 in the other field reads back as the same number.
  EXPECT_EQ(notifications_[0],
            (Playground::Changes{Property::WidthText, Property::SelectedPaper, Property::WidthMm,
                                 Property::PaperText, Property::Caption, Property::PreviewRatio}));
  // Already "Custom": the next keystroke leaves the paper choice alone.
  playground_->editWidth("20");
  EXPECT_EQ(notifications_[1], (Playground::Changes{Property::WidthText, Property::WidthMm,
                                                    Property::Caption, Property::PreviewRatio}));
  // A text that is no number changes only the text.
  playground_->editWidth("20x");
  EXPECT_EQ(notifications_[2], Playground::Changes{Property::WidthText});
}

// Both fields are read on each edit, not only the edited one.
TEST_F(PlaygroundTest, AnEditReadsBothFields) {
  // The unreadable width does not block the height: after "90" the tab holds 101.6 by 90, and "70"
  // then replaces the width without losing the height.
  playground_->editWidth("abc");
  playground_->editHeight("90");
  playground_->editWidth("70");
  EXPECT_EQ(playground_->widthMm(), 70.0);
  EXPECT_EQ(playground_->heightMm(), 90.0);
}

// A selected size's numbers written into the fields; they read back as the same numbers.
struct WrittenCase {
  const char* name;
  // A channel value rather than a double, since the number in a size record may be a real or an
  // integer.
  ChannelValue width;
  std::string text;
};

class WrittenTexts : public PlaygroundTest, public ::testing::WithParamInterface<WrittenCase> {};

TEST_P(WrittenTexts, AreTheShortestThatReadBack) {
  playground_->selectPaperSize(paperSize("Roll", GetParam().width, 100));
  EXPECT_EQ(playground_->widthText(), GetParam().text);
  EXPECT_EQ(playground_->heightText(), "100.0");
  EXPECT_EQ(playground_->selectedPaper(), "Roll");
  // Taken before the round trip, because the edit below stores its own reading of the text. Exact
  // equality is meant: the text has to lead back to the same double.
  const double width = playground_->widthMm();
  playground_->editWidth(playground_->widthText());
  EXPECT_EQ(playground_->widthMm(), width);
}

// Whole numbers get ".0" whatever type they came in, so the integer 297 becomes "297.0". 1e21 is
// written with an exponent and no point, a form the field's reader has to accept for the round
// trip to hold.
INSTANTIATE_TEST_SUITE_P(Numbers, WrittenTexts,
                         ::testing::Values(WrittenCase{"WholeReal", 210.0, "210.0"},
                                           WrittenCase{"Integer", std::int64_t{297}, "297.0"},
                                           WrittenCase{"Fraction", 101.6, "101.6"},
                                           WrittenCase{"Shortest", 215.9, "215.9"},
                                           WrittenCase{"Tenth", 0.1, "0.1"},
                                           WrittenCase{"Zero", 0.0, "0.0"},
                                           WrittenCase{"Negative", -2.0, "-2.0"},
                                           WrittenCase{"Large", 1e21, "1e+21"}),
                         [](const auto& info) { return info.param.name; });

// The caption is built from its parts: a paper name that holds what looks like a placeholder is
// shown as it is.
TEST_F(PlaygroundTest, TheCaptionShowsThePaperNameLiterally) {
  playground_->selectPaperSize(paperSize("Label %1 %2 {} {:.1f}", 50, 30));
  EXPECT_EQ(playground_->caption(), "Label %1 %2 {} {:.1f} \u2022 50.0mm x 30.0mm");
}

// What choosing a printer selects, for the sizes its host reports. The Width field holds 90 and
// the Height field 120 beforehand.
struct SelectionCase {
  const char* name;
  // As the host reports them. In these cases each gives one dropdown entry, usable or not, and
  // "Custom" follows at the end.
  Records sizes;
  std::vector<std::string> labels;
  std::string paper;
  double width;
  double height;
  // Tells whether the field was rewritten: "90" is the typed text left alone, while writing the
  // number 90 would have given "90.0".
  std::string widthText;
};

class PaperSelection : public PlaygroundTest,
                       public ::testing::WithParamInterface<SelectionCase> {};

// Only the first record is tried. With a "Roll" that has no height in front of a complete A4, the
// choice goes to "Custom" rather than to A4, and the typed 90 by 120 stay in force.
TEST_P(PaperSelection, TakesTheFirstSizeThatCanBeTaken) {
  const auto& param = GetParam();
  fetch({kLabels});
  sizesFor("Labels", param.sizes);
  // Typed before the printer is chosen and different from the initial 101.6 by 152.4, so that
  // numbers kept from the fields can be told from defaults.
  playground_->editWidth("90");
  playground_->editHeight("120");
  choose(0);
  EXPECT_THAT(paperSizeRequests(), ElementsAre("Labels"));
  EXPECT_EQ(playground_->selectedPrinter(), "Labels");
  EXPECT_EQ(playground_->paperLabels(), param.labels);
  EXPECT_EQ(playground_->selectedPaper(), param.paper);
  EXPECT_EQ(playground_->widthMm(), param.width);
  EXPECT_EQ(playground_->heightMm(), param.height);
  EXPECT_EQ(playground_->widthText(), param.widthText);
}

// A size can be taken when it has a name and its width and height are finite numbers. The text
// "80" is not converted, and infinity is refused although it is a double. A record without a name
// is listed as "Paper".
INSTANTIATE_TEST_SUITE_P(
    Sizes, PaperSelection,
    ::testing::Values(SelectionCase{"FirstSizeSelected",
                                    {paperSize("A4", 210, 297), paperSize("Letter", 215.9, 279.4)},
                                    {"A4", "Letter", "Custom"},
                                    "A4",
                                    210.0,
                                    297.0,
                                    "210.0"},
                      SelectionCase{"NoSizes", {}, {"Custom"}, "Custom", 90.0, 120.0, "90"},
                      SelectionCase{"FirstWithoutHeight",
                                    {paperSize("Roll", 80, kNone), paperSize("A4", 210, 297)},
                                    {"Roll", "A4", "Custom"},
                                    "Custom",
                                    90.0,
                                    120.0,
                                    "90"},
                      SelectionCase{"FirstWithoutName",
                                    {paperSize(kNone, 80, 100)},
                                    {"Paper", "Custom"},
                                    "Custom",
                                    90.0,
                                    120.0,
                                    "90"},
                      SelectionCase{"WidthThatIsText",
                                    {paperSize("Odd", "80", 100)},
                                    {"Odd", "Custom"},
                                    "Custom",
                                    90.0,
                                    120.0,
                                    "90"},
                      SelectionCase{"HeightNotFinite",
                                    {paperSize("Odd", 80, std::numeric_limits<double>::infinity())},
                                    {"Odd", "Custom"},
                                    "Custom",
                                    90.0,
                                    120.0,
                                    "90"}),
    [](const auto& info) { return info.param.name; });

// A host error, or a failure the bridge lets through, leaves the custom size.
class PaperSizeFailures
    : public PlaygroundTest,
      public ::testing::WithParamInterface<std::function<void(testing::FakePrintingHost&)>> {};

TEST_P(PaperSizeFailures, LeaveTheCustomSize) {
  fetch({kLabels});
  GetParam()(*host_);
  // Returns once the loading flag has dropped, so each failure also has to end the loading;
  // otherwise the wait would run into its limit.
  choose(0);
  EXPECT_THAT(playground_->paperLabels(), ElementsAre("Custom"));
  EXPECT_EQ(playground_->selectedPaper(), "Custom");
  EXPECT_EQ(playground_->widthMm(), 101.6);
}

INSTANTIATE_TEST_SUITE_P(Failures, PaperSizeFailures,
                         ::testing::Values(
                             [](testing::FakePrintingHost& host) {
                               host.fail("getPaperSizes", ChannelError("HOST_ERROR", "refused"));
                             },
                             [](testing::FakePrintingHost&) {},  // no handler
                             [](testing::FakePrintingHost& host) {
                               host.answer("getPaperSizes", "not a list");
                             }));

TEST_F(PlaygroundTest, ChoosingFromTheDropdowns) {
  fetch({kLabels, ChannelMap{{"location", "Hall"}}});
  EXPECT_THAT(playground_->printerLabels(), ElementsAre("Labels", "Unknown"));
  sizesFor("Labels", {paperSize("A4", 210, 297), paperSize(kNone, 50, 50),
                      paperSize("Letter", 215.9, 279.4)});

  // A record without a name: nothing happens.
  notifications_.clear();
  // Called directly rather than through choose, because no load is expected and so there is
  // nothing to wait for.
  playground_->choosePrinter(1);
  EXPECT_THAT(notifications_, IsEmpty());
  EXPECT_EQ(playground_->selectedPrinter(), std::nullopt);
  EXPECT_THAT(paperSizeRequests(), IsEmpty());

  choose(0);
  EXPECT_EQ(playground_->printerText(), "Labels");
  EXPECT_THAT(playground_->paperLabels(), ElementsAre("A4", "Paper", "Letter", "Custom"));
  playground_->choosePaper("Letter");
  EXPECT_EQ(playground_->paperText(), "Letter");
  EXPECT_EQ(playground_->caption(), "Letter \u2022 215.9mm x 279.4mm");
  EXPECT_EQ(playground_->heightText(), "279.4");
  // The entry of the nameless size finds no record by its label.
  playground_->choosePaper("Paper");
  EXPECT_EQ(playground_->paperText(), "Letter");
  // "Custom" takes the fields, which still hold Letter's numbers.
  playground_->editWidth("100");
  // Writes 215.9 over the typed 100, and that is the number "Custom" then reads.
  playground_->choosePaper("Letter");
  playground_->choosePaper("Custom");
  EXPECT_EQ(playground_->caption(), "Custom \u2022 215.9mm x 279.4mm");

  // Choosing the same printer again loads its sizes afresh.
  choose(0);
  EXPECT_THAT(paperSizeRequests(), ElementsAre("Labels", "Labels"));
  // The reload starts the selection over: the first size is taken again, although "Custom" was
  // chosen before.
  EXPECT_EQ(playground_->paperText(), "A4");
}

// The app state's notifications reach the tab: a new printer list changes the labels, and each
// notification is a redraw that takes the Image URL for the preview.
TEST_F(PlaygroundTest, TheAppStatesNotificationsRedrawTheTab) {
  playground_->setImageUrlText(" http://x/a.png ");
  EXPECT_THAT(notifications_, ElementsAre(Playground::Changes{Property::ImageUrlText}));
  // Setting the text leaves the preview alone; it still shows the sample image until the next
  // redraw.
  EXPECT_EQ(playground_->previewUrl(), std::string(Playground::kSampleImageUrl));
  app_.setServerInfo("x", true);
  ASSERT_EQ(notifications_.size(), 2u);
  EXPECT_EQ(notifications_[1], Playground::Changes{Property::PreviewUrl});
  EXPECT_EQ(playground_->previewUrl(), "http://x/a.png");

  fetch({kLabels});
  // A fetch notifies the app state's subscribers twice and the list arrives with the second, so
  // the last entry is the one to look at.
  EXPECT_TRUE(notifications_.back().contains(Property::PrinterLabels));
  EXPECT_THAT(playground_->printerLabels(), ElementsAre("Labels"));
  // A notification that changes nothing of the tab is no change of it.
  const std::size_t before = notifications_.size();
  // The preview already matches the text by now, so the redraw this causes finds nothing to
  // announce.
  app_.setPort(5000);
  EXPECT_EQ(notifications_.size(), before);
}

// The sizes of a printer that is no longer the chosen one never apply, whichever answer comes
// first.
class LateAnswer : public PlaygroundTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LateAnswer, IsDropped) {
  const bool laterFirst = GetParam();
  fetch({ChannelMap{{"name", "Office"}}, kLabels});
  host_->hold("getPaperSizes");
  // Both choices are made before the loop turns, so two requests are pending and the first is
  // already out of date.
  playground_->choosePrinter(0);
  playground_->choosePrinter(1);
  ASSERT_TRUE(loop_.runUntil([&] { return host_->heldCalls() == 2; }));
  const auto officeSizes = testing::listOf({paperSize("A4", 210, 297)});
  const auto labelSizes = testing::listOf({paperSize("4x6", 101.6, 152.4)});
  if (laterFirst) {
    // Held calls are numbered in order of arrival: 0 is Office's and 1 is the one for Labels.
    host_->release(1, labelSizes);
    ASSERT_TRUE(loop_.runUntil([&] { return !playground_->isLoadingSizes(); }));
    host_->release(0, officeSizes);
  } else {
    host_->release(0, officeSizes);
    // No visible change is expected, so there is no condition to wait for; the outdated answer
    // gets 50 ms in which to show an effect.
    loop_.runFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(playground_->isLoadingSizes());
    EXPECT_EQ(playground_->selectedPaper(), std::nullopt);
    // Index 0 again: releasing Office's call has moved the remaining one up.
    host_->release(0, labelSizes);
  }
  ASSERT_TRUE(loop_.runUntil([&] { return !playground_->isLoadingSizes(); }));
  // In the order where Office answers last, the load is over before that answer is processed; the
  // extra time lets it arrive before the final checks.
  loop_.runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(playground_->selectedPrinter(), "Labels");
  EXPECT_THAT(playground_->paperLabels(), ElementsAre("4x6", "Custom"));
  EXPECT_EQ(playground_->selectedPaper(), "4x6");
}

INSTANTIATE_TEST_SUITE_P(Orders, LateAnswer, ::testing::Values(true, false), [](const auto& info) {
  return info.param ? "EarlierAnswerLast" : "EarlierAnswerFirst";
});

// The checks of Test Print, in their order; none of them shows progress or prints.
struct CheckCase {
  const char* name;
  bool printers;
  // Needs `printers`, because the choice is made by index in the fetched list.
  bool chosen;
  // Fetches an empty list after the choice, so the check has to look at the current list and not
  // at the earlier choice.
  bool emptiedSince;
  std::string url;
  std::string message;
};

class TestPrintChecks : public PlaygroundTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(TestPrintChecks, StopAtTheFirstThatFails) {
  const auto& param = GetParam();
  if (param.printers) fetch({kLabels});
  if (param.chosen) choose(0);
  if (param.emptiedSince) fetch({});
  playground_->setImageUrlText(param.url);
  bool progress = false;
  // Looks at the flag on each notification, because a flag that rose and fell again would be
  // missed by a check at the end.
  auto watch = playground_->subscribe(
      [&](Playground::Changes) { progress = progress || playground_->isTestPrinting(); });
  playground_->testPrint();
  loop_.runFor(std::chrono::milliseconds(50));
  EXPECT_THAT(messages_, ElementsAre(Message{param.message, Tone::Default}));
  EXPECT_FALSE(progress);
  EXPECT_THAT(callsOf("printDocument"), IsEmpty());
}

// The list is checked first, then the choice, then the URL. "NoPrintersBlankUrl" would fail more
// than one of them and reports the missing printers.
INSTANTIATE_TEST_SUITE_P(
    Checks, TestPrintChecks,
    ::testing::Values(
        CheckCase{"NoPrinters", false, false, false, "http://x/a.png", "No printers connected."},
        CheckCase{"NoPrintersBlankUrl", false, false, false, "  ", "No printers connected."},
        CheckCase{"ListEmptiedAfterChoosing", true, true, true, "http://x/a.png",
                  "No printers connected."},
        CheckCase{"NoneChosen", true, false, false, "", "Select a printer first."},
        CheckCase{"BlankUrl", true, true, false, " \t ", "Enter an image URL to preview/print."}),
    [](const auto& info) { return info.param.name; });

// Test Print through the real download-and-print with a local image server; the host answers
// the print with `answer`.
struct ResultCase {
  const char* name;
  std::string path;
  ChannelMap answer;
  Message message;
};

class TestPrintResults : public PlaygroundTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(TestPrintResults, AreToldInGreenOrRed) {
  const auto& param = GetParam();
  const auto png = testing::makeImage("png");
  testing::DownloadServer images(testing::labelRoute(png));
  fetch({kLabels});
  // No paper sizes are scripted, so the choice falls back to "Custom" with the initial 101.6 by
  // 152.4; these are the sizes the print is checked for below.
  choose(0);
  playground_->setCopies(3);
  playground_->setImageUrlText("  " + images.url(param.path) + " ");
  host_->answer("printDocument", param.answer);

  playground_->testPrint();
  // True before the loop has turned: the flag is raised inside testPrint itself, not when the
  // download begins.
  EXPECT_TRUE(playground_->isTestPrinting());
  ASSERT_TRUE(loop_.runUntil([&] { return messages_.size() == 1; }));
  EXPECT_EQ(messages_[0], param.message);
  EXPECT_FALSE(playground_->isTestPrinting());
  if (param.path == "/label.png") {
    const auto prints = callsOf("printDocument");
    ASSERT_EQ(prints.size(), 1u);
    const auto& print = *prints[0].args.get<ChannelMap>();
    EXPECT_EQ(*print.find("printerName"), ChannelValue("Labels"));
    EXPECT_EQ(*print.find("copies"), ChannelValue(std::int64_t{3}));
    EXPECT_EQ(*print.find("width"), ChannelValue(101.6));
    EXPECT_EQ(*print.find("height"), ChannelValue(152.4));
    EXPECT_EQ(print.find("imageBytes")->get<printing::Bytes>()->size(), png.size());
  }
}

// Just the status "error" in the host's answer makes a failure; a missing status or another one
// such as "queued" counts as started. A missing message is replaced by "Print job submitted.", and
// the number 12 is shown as text.
INSTANTIATE_TEST_SUITE_P(
    Results, TestPrintResults,
    ::testing::Values(ResultCase{"Started",
                                 "/label.png",
                                 {{"status", "success"}, {"message", "Job 7"}},
                                 {"Test Print started: Job 7", Tone::Success}},
                      ResultCase{"NoMessage",
                                 "/label.png",
                                 {{"status", "success"}},
                                 {"Test Print started: Print job submitted.", Tone::Success}},
                      ResultCase{"NoStatus",
                                 "/label.png",
                                 {},
                                 {"Test Print started: Print job submitted.", Tone::Success}},
                      ResultCase{"OtherStatus",
                                 "/label.png",
                                 {{"status", "queued"}, {"message", 12}},
                                 {"Test Print started: 12", Tone::Success}},
                      ResultCase{"HostSaysError",
                                 "/label.png",
                                 {{"status", "error"}, {"message", "Printer jammed"}},
                                 {"Test Print failed: Printer jammed", Tone::Error}},
                      ResultCase{
                          "DownloadAnswered404",
                          "/missing.png",
                          {},
                          {"Test Print failed: Failed to download image: 404", Tone::Error}}),
    [](const auto& info) { return info.param.name; });

// Several prints may run at once, each with its own result.
TEST_F(PlaygroundTest, PrintsOverlap) {
  fetch({kLabels});
  choose(0);
  // Nothing listens on this port, so both prints fail without a server and each still has to send
  // its own message.
  playground_->setImageUrlText("http://127.0.0.1:" + std::to_string(testing::closedPort()) +
                               "/a.png");
  playground_->testPrint();
  playground_->testPrint();
  ASSERT_TRUE(loop_.runUntil([&] { return messages_.size() == 2; }));
  for (const Message& message : messages_) {
    EXPECT_THAT(message.text, ::testing::StartsWith("Test Print failed: "));
    EXPECT_EQ(message.tone, Tone::Error);
  }
  EXPECT_FALSE(playground_->isTestPrinting());
}

// A tab that is gone changes and tells nothing more when its load or print ends.
TEST_F(PlaygroundTest, ADiscardedTabShowsNothing) {
  fetch({kLabels});
  choose(0);
  const auto png = testing::makeImage("png");
  // Serves the image for any path; the bytes are captured by reference, so `png` has to be
  // declared before the server.
  testing::DownloadServer images([&](std::string_view) {
    testing::ServedAnswer answer;
    answer.body = std::string(png.begin(), png.end());
    return answer;
  });
  host_->answer("printDocument", ChannelMap{{"status", "success"}});
  playground_->setImageUrlText(images.url("/a.png"));
  int signals = 0;
  auto counted = playground_->subscribe([&](Playground::Changes) { ++signals; });
  auto told = playground_->onMessage([&](const Message&) { ++signals; });
  // Held after the first choice, which needs its answer to finish; the second choice below then
  // stays pending.
  host_->hold("getPaperSizes");
  playground_->choosePrinter(0);
  playground_->testPrint();
  // These come from starting the load and the print; the loop has not turned since, so neither can
  // have ended.
  EXPECT_EQ(signals, 3);
  playground_.reset();

  ASSERT_TRUE(loop_.runUntil([&] { return host_->heldCalls() == 1; }));
  host_->release(0, testing::listOf({paperSize("A4", 210, 297)}));
  // The print goes on without its tab: the download finishes and the host still receives the job.
  ASSERT_TRUE(loop_.runUntil([&] { return callsOf("printDocument").size() == 1; }));
  loop_.runFor(std::chrono::milliseconds(200));
  EXPECT_EQ(signals, 3);
}

}  // namespace
}  // namespace tovra::operator_
