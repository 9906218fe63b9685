/*
 * Operations write the tab's fields through `assign`, which collects in `pending_` what really
 * changed, and end in `commit`, which adds the derived properties and notifies once. The Image
 * URL's text is the exception and notifies directly. Choosing a printer clears the old sizes and
 * starts a load, whose answer selects the first paper or falls back to the custom size. Loads and
 * test prints run through the app state's service loop, and their callbacks go through the same
 * assign and commit steps.
 */
#include "engine/operator/playground.hpp"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "engine/log/console.hpp"
#include "engine/operator/number_text.hpp"
#include "engine/operator/printer_record.hpp"
#include "engine/operator/test_print.hpp"
#include "engine/operator/text_form.hpp"

namespace tovra::operator_ {
namespace {

constexpr std::string_view kCustom = "Custom";

std::string oneDecimal(double value) {
  return fmt::format("{:.1f}", value);
}

}  // namespace

Playground::Playground(AppState& app) : app_(app) {
  // The printer dropdown follows the app state's list; each of its notifications redraws the tab.
  appSubscription_ = app.subscribe([this](AppState::Changes changes) {
    if (changes.contains(AppState::Property::Printers)) pending_ |= Property::PrinterLabels;
    commit();
  });
}

// An equal value records nothing, so a view is not told to redraw for it. The property stays in
// `pending_` until the next commit, so a caller must end its changes with one.
template <class T>
void Playground::assign(T& field, T value, Property property) {
  if (field == value) return;
  field = std::move(value);
  pending_ |= property;
}

// Typing "210" over a width of 101.6 while "Custom" is chosen leaves WidthText and WidthMm
// pending; Caption and PreviewRatio are added here, and PaperText is not.
void Playground::commit() {
  if (pending_.intersects({Property::SelectedPaper, Property::WidthMm, Property::HeightMm}))
    pending_ |= Property::Caption;
  if (pending_.intersects({Property::WidthMm, Property::HeightMm}))
    pending_ |= Property::PreviewRatio;
  if (pending_.contains(Property::SelectedPaper)) pending_ |= Property::PaperText;
  if (pending_.contains(Property::PaperSizes)) pending_ |= Property::PaperLabels;
  if (pending_.contains(Property::SelectedPrinter)) pending_ |= Property::PrinterText;
  assign(previewUrl_, std::string(trimmed(imageUrlText_)), Property::PreviewUrl);
  // Emptied before the observers run: one that starts another operation from its callback begins
  // with a clean set and does not announce these changes again.
  const Changes changes = std::exchange(pending_, {});
  if (!changes.empty()) observers_.notify(changes);
}

std::vector<std::string> Playground::printerLabels() const {
  std::vector<std::string> labels;
  for (const auto& record : app_.printers())
    labels.push_back(textOf(record, "name").value_or("Unknown"));
  return labels;
}

std::string Playground::printerText() const {
  return selectedPrinter_.value_or("Select a printer");
}

std::vector<std::string> Playground::paperLabels() const {
  std::vector<std::string> labels;
  for (const auto& record : paperSizes_)
    labels.push_back(textOf(record, "name").value_or("Paper"));
  labels.emplace_back(kCustom);
  return labels;
}

std::string Playground::paperText() const {
  return selectedPaper_.value_or("Select paper size");
}

std::string Playground::caption() const {
  // Joined from its parts: a paper name may hold anything, "%1" and "{}" included.
  return selectedPaper_.value_or("Paper") + " \u2022 " + oneDecimal(widthMm_) + "mm x " +
         oneDecimal(heightMm_) + "mm";
}

// The default 101.6 by 152.4 gives about 0.667. A height of zero makes the division infinite or
// not a number, which the check below turns into 1.
double Playground::previewRatio() const {
  const double ratio = widthMm_ / heightMm_;
  return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

void Playground::choosePrinter(int index) {
  const printing::Records& printers = app_.printers();
  // The sign is tested before the cast, which would turn -1 into a huge index. Labels are built
  // one per record in the same order, so the dropdown's index fits this list.
  if (index < 0 || static_cast<std::size_t>(index) >= printers.size()) return;
  auto name = textOf(printers[static_cast<std::size_t>(index)], "name");
  if (!name) return;
  assign(selectedPrinter_, std::optional<std::string>(*name), Property::SelectedPrinter);
  assign(paperSizes_, {}, Property::PaperSizes);
  assign(selectedPaper_, {}, Property::SelectedPaper);
  commit();
  loadPaperSizesForPrinter(std::move(*name));
}

void Playground::choosePaper(std::string_view value) {
  if (value == kCustom) {
    applyCustomFromControllers();
    return;
  }
  // The first record with the name wins, and a label that matches none changes nothing. A record
  // named "Custom" is not reached here, as that label is handled above.
  for (const auto& record : paperSizes_) {
    if (textOf(record, "name") == value) {
      selectPaperSize(record);
      return;
    }
  }
}

void Playground::loadPaperSizesForPrinter(std::string name) {
  // Choosing printer A and then B makes loads 1 and 2. If A answers late, 1 no longer equals
  // `loads_`, so its sizes are ignored and the loading flag stays up for B.
  const std::uint64_t load = ++loads_;
  assign(isLoadingSizes_, true, Property::IsLoadingSizes);
  assign(paperSizes_, {}, Property::PaperSizes);
  assign(selectedPaper_, {}, Property::SelectedPaper);
  commit();
  run<printing::Records>(
      app_.serviceLoop(), lifetime_.watch(),
      [name = std::move(name)] { return paperSizesOf(name); },
      [this, load](Outcome<printing::Records> outcome) {
        // Another printer (or the same one again) was chosen meanwhile: its load decides.
        if (load != loads_) return;
        if (outcome.error)
          log::errorLine("Error loading paper sizes: " + failureText(outcome.error));
        else
          assign(paperSizes_, std::move(outcome.value), Property::PaperSizes);
        // After a failure the list is still empty from the start of the load, so this takes the
        // custom size too. The empty test must come first, as front() needs an element.
        if (paperSizes_.empty() || !select(paperSizes_.front())) applyCustom();
        assign(isLoadingSizes_, false, Property::IsLoadingSizes);
        commit();
      });
}

bool Playground::select(const printing::ChannelMap& record) {
  auto name = textOf(record, "name");
  const auto width = recordNumber(record, "width");
  const auto height = recordNumber(record, "height");
  // Checked before the first assign, so an incomplete record leaves the old choice and size whole
  // for the caller's fallback.
  if (!name || !width || !height) return false;
  assign(selectedPaper_, std::move(name), Property::SelectedPaper);
  assign(widthMm_, *width, Property::WidthMm);
  assign(heightMm_, *height, Property::HeightMm);
  // Written back as text; this is no edit by the operator, so the choice stays.
  assign(widthText_, writeDecimal(*width), Property::WidthText);
  assign(heightText_, writeDecimal(*height), Property::HeightText);
  return true;
}

void Playground::selectPaperSize(const printing::ChannelMap& record) {
  if (!select(record)) applyCustom();
  commit();
}

// A text that is no number keeps the last good size: with "80" and "abc" in the fields the width
// becomes 80 and the height stays. Leaves the commit to the caller.
void Playground::applyCustom() {
  assign(selectedPaper_, std::optional<std::string>(kCustom), Property::SelectedPaper);
  if (const auto width = readDecimal(widthText_)) assign(widthMm_, *width, Property::WidthMm);
  if (const auto height = readDecimal(heightText_)) assign(heightMm_, *height, Property::HeightMm);
}

void Playground::applyCustomFromControllers() {
  applyCustom();
  commit();
}

void Playground::editWidth(std::string text) {
  // Stored first, because applyCustom reads the size back from the field's text.
  assign(widthText_, std::move(text), Property::WidthText);
  applyCustomFromControllers();
}

void Playground::editHeight(std::string text) {
  assign(heightText_, std::move(text), Property::HeightText);
  applyCustomFromControllers();
}

void Playground::setImageUrlText(std::string text) {
  if (text == imageUrlText_) return;
  imageUrlText_ = std::move(text);
  // Not a state change of the tab: the preview keeps its URL until the next one.
  observers_.notify(Property::ImageUrlText);
}

void Playground::setCopies(int copies) {
  assign(copies_, copies, Property::Copies);
  commit();
}

void Playground::tell(std::string text, Message::Tone tone) {
  messages_.notify(Message{std::move(text), tone});
}

void Playground::testPrint() {
  // Brings the preview up to the typed URL even when the print is refused below.
  commit();
  // Must stay ahead of the job, which dereferences `selectedPrinter_`.
  if (auto refusal = testPrintRefusal(app_, selectedPrinter_, imageUrlText_))
    return tell(std::move(refusal->text), refusal->tone);

  assign(isTestPrinting_, true, Property::IsTestPrinting);
  commit();
  ServiceLoop& loop = app_.serviceLoop();
  // The job gets copies of the fields, so edits made while it runs do not alter it.
  run<printing::ChannelMap>(
      loop, lifetime_.watch(),
      [url = imageUrlText_, name = *selectedPrinter_, width = widthMm_, height = heightMm_,
       copies = copies_, downloads = loop.downloads()] {
        return printFromUrl(url, name, width, height, copies, downloads);
      },
      [this](Outcome<printing::ChannelMap> outcome) {
        Message message = testPrintOutcome(outcome);
        tell(std::move(message.text), message.tone);
        assign(isTestPrinting_, false, Property::IsTestPrinting);
        commit();
      });
}

}  // namespace tovra::operator_
