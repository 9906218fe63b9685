// The test-print playground (operator_::Playground) as its tab sees it: each property with its
// own change signal, so that an edit of Width redraws the caption and the page box, not the
// dropdowns. Messages of Test Print come as `snackbar`.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "engine/operator/playground.hpp"

namespace tovra::console {

class AppProvider;

class PlaygroundState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The fields, in the order of the tab's data model.
  Q_PROPERTY(QVariant selectedPrinter READ selectedPrinter NOTIFY selectedPrinterChanged)
  Q_PROPERTY(QVariantList paperSizes READ paperSizes NOTIFY paperSizesChanged)
  Q_PROPERTY(QVariant selectedPaper READ selectedPaper NOTIFY selectedPaperChanged)
  Q_PROPERTY(double widthMm READ widthMm NOTIFY widthMmChanged)
  Q_PROPERTY(double heightMm READ heightMm NOTIFY heightMmChanged)
  Q_PROPERTY(QString widthText READ widthText NOTIFY widthTextChanged)
  Q_PROPERTY(QString heightText READ heightText NOTIFY heightTextChanged)
  Q_PROPERTY(
      QString imageUrlText READ imageUrlText WRITE setImageUrlText NOTIFY imageUrlTextChanged)
  Q_PROPERTY(int copies READ copies WRITE setCopies NOTIFY copiesChanged)
  Q_PROPERTY(bool isLoadingSizes READ isLoadingSizes NOTIFY isLoadingSizesChanged)
  Q_PROPERTY(bool isTestPrinting READ isTestPrinting NOTIFY isTestPrintingChanged)
  // What the view shows of them.
  Q_PROPERTY(QStringList printerLabels READ printerLabels NOTIFY printerLabelsChanged)
  Q_PROPERTY(QString printerText READ printerText NOTIFY printerTextChanged)
  Q_PROPERTY(QStringList paperLabels READ paperLabels NOTIFY paperLabelsChanged)
  Q_PROPERTY(QString paperText READ paperText NOTIFY paperTextChanged)
  Q_PROPERTY(QString caption READ caption NOTIFY captionChanged)
  Q_PROPERTY(double previewRatio READ previewRatio NOTIFY previewRatioChanged)
  // The Image URL as of the last redraw, white space around it removed.
  Q_PROPERTY(QString previewUrl READ previewUrl NOTIFY previewUrlChanged)

 public:
  static const QString kSampleImageUrl;
  static constexpr double kDefaultWidthMm = operator_::Playground::kDefaultWidthMm;
  static constexpr double kDefaultHeightMm = operator_::Playground::kDefaultHeightMm;

  // Reads the printers of the app state installed for the view tree.
  explicit PlaygroundState(QObject* parent = nullptr);
  explicit PlaygroundState(AppProvider& provider, QObject* parent = nullptr);

  QVariant selectedPrinter() const;
  QVariantList paperSizes() const;
  QVariant selectedPaper() const;
  double widthMm() const { return playground_.widthMm(); }
  double heightMm() const { return playground_.heightMm(); }
  QString widthText() const { return QString::fromStdString(playground_.widthText()); }
  QString heightText() const { return QString::fromStdString(playground_.heightText()); }
  QString imageUrlText() const { return QString::fromStdString(playground_.imageUrlText()); }
  int copies() const { return playground_.copies(); }
  bool isLoadingSizes() const { return playground_.isLoadingSizes(); }
  bool isTestPrinting() const { return playground_.isTestPrinting(); }

  QStringList printerLabels() const;
  QString printerText() const { return QString::fromStdString(playground_.printerText()); }
  QStringList paperLabels() const;
  QString paperText() const { return QString::fromStdString(playground_.paperText()); }
  QString caption() const { return QString::fromStdString(playground_.caption()); }
  double previewRatio() const { return playground_.previewRatio(); }
  QString previewUrl() const { return QString::fromStdString(playground_.previewUrl()); }

  // See operator_::Playground.
  Q_INVOKABLE void choosePrinter(int index) { playground_.choosePrinter(index); }
  Q_INVOKABLE void choosePaper(const QString& value);
  Q_INVOKABLE void loadPaperSizesForPrinter(const QString& name);
  Q_INVOKABLE void selectPaperSize(const QVariantMap& record);
  Q_INVOKABLE void applyCustomFromControllers() { playground_.applyCustomFromControllers(); }
  Q_INVOKABLE void testPrint() { playground_.testPrint(); }
  Q_INVOKABLE void editWidth(const QString& text);
  Q_INVOKABLE void editHeight(const QString& text);
  void setImageUrlText(const QString& text);
  void setCopies(int copies) { playground_.setCopies(copies); }

 Q_SIGNALS:
  void selectedPrinterChanged();
  void paperSizesChanged();
  void selectedPaperChanged();
  void widthMmChanged();
  void heightMmChanged();
  void widthTextChanged();
  void heightTextChanged();
  void imageUrlTextChanged();
  void copiesChanged();
  void isLoadingSizesChanged();
  void isTestPrintingChanged();
  void printerLabelsChanged();
  void printerTextChanged();
  void paperLabelsChanged();
  void paperTextChanged();
  void captionChanged();
  void previewRatioChanged();
  void previewUrlChanged();
  // A message for the main screen's snackbars; `tone` is a Snackbars::Tone.
  void snackbar(const QString& text, int tone);

 private:
  void follow(operator_::Playground::Changes changes);

  operator_::Playground playground_;
  operator_::Subscription changes_;
  operator_::Subscription messages_;
};

}  // namespace tovra::console
