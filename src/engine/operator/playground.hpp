// The test-print playground: the chosen printer and its paper sizes, the page size in millimetres
// and the texts of its fields, the copies, the image URL, and whether sizes are loading or a test
// print is under way; what the view shows of them (dropdown labels, caption, preview ratio); and
// the test print with its checks and messages. One per view of the playground.
//
// Each operation is one state change: it notifies the observers once, naming what it changed,
// including what the view derives from it (a new width changes the caption and the preview ratio,
// not the dropdowns). The preview takes the Image URL's text at each state change and at each
// notification of the app state, not at each keystroke.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/operator/app_state.hpp"
#include "engine/operator/message.hpp"
#include "engine/operator/observers.hpp"
#include "engine/operator/service_loop.hpp"
#include "engine/printing/printer.hpp"

namespace tovra::operator_ {

class Playground {
 public:
  enum class Property {
    SelectedPrinter,
    PaperSizes,
    SelectedPaper,
    WidthMm,
    HeightMm,
    WidthText,
    HeightText,
    ImageUrlText,
    Copies,
    IsLoadingSizes,
    IsTestPrinting,
    PrinterLabels,
    PrinterText,
    PaperLabels,
    PaperText,
    Caption,
    PreviewRatio,
    PreviewUrl,
  };
  using Changes = PropertySet<Property>;

  // A photograph in the 2:3 proportions of the default 4 x 6 inch label.
  static constexpr std::string_view kSampleImageUrl = "https://picsum.photos/id/237/800/1200";
  static constexpr double kDefaultWidthMm = 101.6;
  static constexpr double kDefaultHeightMm = 152.4;

  // Reads the printers of `app`, which must outlive the playground.
  explicit Playground(AppState& app);
  Playground(const Playground&) = delete;
  Playground& operator=(const Playground&) = delete;

  [[nodiscard]] Subscription subscribe(std::function<void(Changes)> observer) {
    return observers_.subscribe(std::move(observer));
  }
  // The messages of Test Print, for the view's snackbars.
  [[nodiscard]] Subscription onMessage(std::function<void(const Message&)> observer) {
    return messages_.subscribe(std::move(observer));
  }

  // The fields, in the order of the tab's data model.
  const std::optional<std::string>& selectedPrinter() const { return selectedPrinter_; }
  const printing::Records& paperSizes() const { return paperSizes_; }
  const std::optional<std::string>& selectedPaper() const { return selectedPaper_; }
  double widthMm() const { return widthMm_; }
  double heightMm() const { return heightMm_; }
  const std::string& widthText() const { return widthText_; }
  const std::string& heightText() const { return heightText_; }
  const std::string& imageUrlText() const { return imageUrlText_; }
  int copies() const { return copies_; }
  bool isLoadingSizes() const { return isLoadingSizes_; }
  bool isTestPrinting() const { return isTestPrinting_; }

  // One label per printer record of the app state: its name, or "Unknown".
  std::vector<std::string> printerLabels() const;
  // The chosen printer, or the hint "Select a printer".
  std::string printerText() const;
  // One label per paper size (its name, or "Paper"), then "Custom".
  std::vector<std::string> paperLabels() const;
  // The current paper choice, or the hint "Select paper size".
  std::string paperText() const;
  // "A4 • 210.0mm x 297.0mm"; "Paper" while nothing is chosen.
  std::string caption() const;
  // Width to height of the page box: 1 (a square) when the ratio is zero, negative or not finite.
  double previewRatio() const;
  // The Image URL as of the last state change, white space around it removed.
  const std::string& previewUrl() const { return previewUrl_; }

  // Choosing the printer dropdown's entry `index`: a record without a name changes nothing;
  // otherwise the printer is chosen and its sizes are loaded afresh.
  void choosePrinter(int index);
  // Choosing the paper dropdown's entry with this label.
  void choosePaper(std::string_view value);

  // Loads the printer's paper sizes and selects the first (or the custom size when there is none
  // that can be). An answer that arrives after a later load has started is dropped.
  void loadPaperSizesForPrinter(std::string name);
  void selectPaperSize(const printing::ChannelMap& record);
  void applyCustomFromControllers();
  // Checks, then prints the Image URL on the chosen printer at the current size and copies. The
  // outcome is told as a message.
  void testPrint();

  // The operator's edits of the Width and Height fields: the choice becomes "Custom".
  void editWidth(std::string text);
  void editHeight(std::string text);
  // The Image URL field's text; changing it does not move the preview.
  void setImageUrlText(std::string text);
  void setCopies(int copies);

 private:
  template <class T>
  void assign(T& field, T value, Property property);
  // Ends a state change: adds what the view derives from the changed fields, takes the Image URL
  // for the preview and notifies.
  void commit();
  void applyCustom();
  bool select(const printing::ChannelMap& record);
  void tell(std::string text, Message::Tone tone);

  AppState& app_;
  std::optional<std::string> selectedPrinter_;
  printing::Records paperSizes_;
  std::optional<std::string> selectedPaper_;
  double widthMm_ = kDefaultWidthMm;
  double heightMm_ = kDefaultHeightMm;
  std::string widthText_ = "101.6";
  std::string heightText_ = "152.4";
  std::string imageUrlText_{kSampleImageUrl};
  std::string previewUrl_{kSampleImageUrl};
  int copies_ = 1;
  bool isLoadingSizes_ = false;
  bool isTestPrinting_ = false;
  // Counts loads, so that only the answer of the latest one is applied.
  std::uint64_t loads_ = 0;
  // What the state change under way has changed so far.
  Changes pending_;
  Observers<Changes> observers_;
  Observers<const Message&> messages_;
  Subscription appSubscription_;
  Lifetime lifetime_;
};

}  // namespace tovra::operator_
