// The state of the test-print playground: the chosen printer and its paper sizes, the page size in
// millimetres and the texts of its fields, the copies, and whether sizes are loading or a test
// print is under way. Paper sizes and prints go through the engine link; results for a tab that
// is gone are dropped.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>

namespace tovra::ui {

class AppProvider;

class PlaygroundState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The fields, in the order of the tab's data model.
  Q_PROPERTY(QVariant selectedPrinter READ selectedPrinter NOTIFY changed)
  Q_PROPERTY(QVariantList paperSizes READ paperSizes NOTIFY changed)
  Q_PROPERTY(QVariant selectedPaper READ selectedPaper NOTIFY changed)
  Q_PROPERTY(double widthMm READ widthMm NOTIFY changed)
  Q_PROPERTY(double heightMm READ heightMm NOTIFY changed)
  Q_PROPERTY(QString widthText READ widthText NOTIFY changed)
  Q_PROPERTY(QString heightText READ heightText NOTIFY changed)
  Q_PROPERTY(
      QString imageUrlText READ imageUrlText WRITE setImageUrlText NOTIFY imageUrlTextChanged)
  Q_PROPERTY(int copies READ copies WRITE setCopies NOTIFY changed)
  Q_PROPERTY(bool isLoadingSizes READ isLoadingSizes NOTIFY changed)
  Q_PROPERTY(bool isTestPrinting READ isTestPrinting NOTIFY changed)
  // What the view shows of them.
  Q_PROPERTY(QStringList printerLabels READ printerLabels NOTIFY changed)
  Q_PROPERTY(QString printerText READ printerText NOTIFY changed)
  Q_PROPERTY(QStringList paperLabels READ paperLabels NOTIFY changed)
  Q_PROPERTY(QString paperText READ paperText NOTIFY changed)
  Q_PROPERTY(QString caption READ caption NOTIFY changed)
  Q_PROPERTY(double previewRatio READ previewRatio NOTIFY changed)
  // The Image URL as of the last redraw, white space around it removed.
  Q_PROPERTY(QString previewUrl READ previewUrl NOTIFY previewUrlChanged)

 public:
  static const QString kSampleImageUrl;
  static constexpr double kDefaultWidthMm = 101.6;
  static constexpr double kDefaultHeightMm = 152.4;

  // Reads the printers of the app state installed for the view tree.
  explicit PlaygroundState(QObject* parent = nullptr);
  explicit PlaygroundState(AppProvider& provider, QObject* parent = nullptr);

  QVariant selectedPrinter() const { return selectedPrinter_; }
  QVariantList paperSizes() const { return paperSizes_; }
  QVariant selectedPaper() const { return selectedPaper_; }
  double widthMm() const { return widthMm_; }
  double heightMm() const { return heightMm_; }
  QString widthText() const { return widthText_; }
  QString heightText() const { return heightText_; }
  QString imageUrlText() const { return imageUrlText_; }
  int copies() const { return copies_; }
  bool isLoadingSizes() const { return isLoadingSizes_; }
  bool isTestPrinting() const { return isTestPrinting_; }

  // One label per printer record: its name, or "Unknown".
  QStringList printerLabels() const;
  // The chosen printer, or the hint "Select a printer".
  QString printerText() const;
  // One label per paper size (its name, or "Paper"), then "Custom".
  QStringList paperLabels() const;
  // The current paper choice, or the hint "Select paper size".
  QString paperText() const;
  // "A4 • 210.0mm x 297.0mm"; "Paper" while nothing is chosen.
  QString caption() const;
  // Width to height of the page box: 1 (a square) when the ratio is zero, negative or not finite.
  double previewRatio() const;
  QString previewUrl() const { return previewUrl_; }

  // Choosing the printer dropdown's entry `index`: a record without a name changes nothing;
  // otherwise the printer is chosen and its sizes are loaded afresh.
  Q_INVOKABLE void choosePrinter(int index);
  // Choosing the paper dropdown's entry with this label.
  Q_INVOKABLE void choosePaper(const QString& value);

  // Loads the printer's paper sizes and selects the first (or the custom size when there is none
  // that can be). An answer that arrives after a later load has started is dropped.
  Q_INVOKABLE void loadPaperSizesForPrinter(const QString& name);
  Q_INVOKABLE void selectPaperSize(const QVariantMap& record);
  Q_INVOKABLE void applyCustomFromControllers();
  // Checks, then prints the Image URL on the chosen printer at the current size and copies. The
  // outcome is told by `snackbar`.
  Q_INVOKABLE void testPrint();

  // The operator's edits of the Width and Height fields: the choice becomes "Custom".
  Q_INVOKABLE void editWidth(const QString& text);
  Q_INVOKABLE void editHeight(const QString& text);
  // The Image URL field's text; changing it does not redraw the tab.
  void setImageUrlText(const QString& text);
  void setCopies(int copies);

 Q_SIGNALS:
  // After each state change of the tab, and when the app state notifies.
  void changed();
  void imageUrlTextChanged();
  void previewUrlChanged();
  // A message for the main screen's snackbars; `tone` is a Snackbars::Tone.
  void snackbar(const QString& text, int tone);

 private:
  void applyCustom();
  // The preview takes the Image URL's text at each redraw, not at each keystroke.
  void refreshPreview();
  bool select(const QVariantMap& record);

  QPointer<AppProvider> provider_;
  QVariant selectedPrinter_;
  QVariantList paperSizes_;
  QVariant selectedPaper_;
  double widthMm_ = kDefaultWidthMm;
  double heightMm_ = kDefaultHeightMm;
  QString widthText_ = QStringLiteral("101.6");
  QString heightText_ = QStringLiteral("152.4");
  QString imageUrlText_ = kSampleImageUrl;
  QString previewUrl_ = kSampleImageUrl;
  int copies_ = 1;
  bool isLoadingSizes_ = false;
  bool isTestPrinting_ = false;
  // Counts loads, so that only the answer of the latest one is applied.
  std::uint64_t loads_ = 0;
};

}  // namespace tovra::ui
