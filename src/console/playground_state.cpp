#include "console/playground_state.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "console/app_provider.hpp"
#include "console/channel_variant.hpp"
#include "console/engine_link.hpp"
#include "console/number_text.hpp"
#include "console/printer_record.hpp"
#include "console/snackbars.hpp"
#include "engine/log/console.hpp"
#include "engine/printing/printer.hpp"

namespace tovra::ui {
namespace {

const QString kCustom = QStringLiteral("Custom");

// A value's text form; nothing when it is absent or null.
std::optional<QString> textOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString();
}

std::optional<QString> nameOf(const QVariant& record) {
  return textOf(record.toMap().value(QStringLiteral("name")));
}

asio::awaitable<printing::Records> paperSizesOf(std::string name) {
  printing::Printer printer;
  co_return co_await printer.getPaperSizes(std::move(name));
}

asio::awaitable<printing::ChannelMap> printFromUrl(std::string url, std::string printerName,
                                                   double width, double height, std::int64_t copies,
                                                   printing::DownloadSettings downloads) {
  printing::Printer printer;
  co_return co_await printer.fetchAndPrintRemote(std::move(url), std::move(printerName), width,
                                                 height, copies, std::move(downloads));
}

}  // namespace

// A photograph in the 2:3 proportions of the default 4 x 6 inch label.
const QString PlaygroundState::kSampleImageUrl =
    QStringLiteral("https://picsum.photos/id/237/800/1200");

PlaygroundState::PlaygroundState(QObject* parent)
    : PlaygroundState(*AppProvider::installed(), parent) {}

PlaygroundState::PlaygroundState(AppProvider& provider, QObject* parent)
    : QObject(parent), provider_(&provider) {
  // The printer dropdown follows the app state's list.
  connect(&provider, &AppProvider::changed, this, &PlaygroundState::changed);
  connect(this, &PlaygroundState::changed, this, &PlaygroundState::refreshPreview);
}

void PlaygroundState::refreshPreview() {
  const QString url = imageUrlText_.trimmed();
  if (url == previewUrl_) return;
  previewUrl_ = url;
  Q_EMIT previewUrlChanged();
}

QStringList PlaygroundState::printerLabels() const {
  QStringList labels;
  if (!provider_) return labels;
  for (const QVariant& record : provider_->printers())
    labels.push_back(nameOf(record).value_or(QStringLiteral("Unknown")));
  return labels;
}

QString PlaygroundState::printerText() const {
  return textOf(selectedPrinter_).value_or(QStringLiteral("Select a printer"));
}

QStringList PlaygroundState::paperLabels() const {
  QStringList labels;
  for (const QVariant& record : paperSizes_)
    labels.push_back(nameOf(record).value_or(QStringLiteral("Paper")));
  labels.push_back(kCustom);
  return labels;
}

QString PlaygroundState::paperText() const {
  return textOf(selectedPaper_).value_or(QStringLiteral("Select paper size"));
}

QString PlaygroundState::caption() const {
  // Joined from its parts: a paper name may hold "%1" and the like.
  return textOf(selectedPaper_).value_or(QStringLiteral("Paper")) + QStringLiteral(" \u2022 ") +
         QString::number(widthMm_, 'f', 1) + QStringLiteral("mm x ") +
         QString::number(heightMm_, 'f', 1) + QStringLiteral("mm");
}

double PlaygroundState::previewRatio() const {
  const double ratio = widthMm_ / heightMm_;
  return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

void PlaygroundState::choosePrinter(int index) {
  if (!provider_) return;
  const QVariantList printers = provider_->printers();
  if (index < 0 || index >= printers.size()) return;
  const auto name = nameOf(printers.at(index));
  if (!name) return;
  selectedPrinter_ = *name;
  paperSizes_.clear();
  selectedPaper_.clear();
  Q_EMIT changed();
  loadPaperSizesForPrinter(*name);
}

void PlaygroundState::choosePaper(const QString& value) {
  if (value == kCustom) {
    applyCustomFromControllers();
    return;
  }
  for (const QVariant& record : paperSizes_) {
    if (nameOf(record) == value) {
      selectPaperSize(record.toMap());
      return;
    }
  }
}

void PlaygroundState::loadPaperSizesForPrinter(const QString& name) {
  const std::uint64_t load = ++loads_;
  isLoadingSizes_ = true;
  paperSizes_.clear();
  selectedPaper_.clear();
  Q_EMIT changed();
  provider_->link().run<printing::Records>(
      this, [printer = name.toStdString()] { return paperSizesOf(printer); },
      [this, load](Outcome<printing::Records> outcome) {
        // Another printer (or the same one again) was chosen meanwhile: its load decides.
        if (load != loads_) return;
        if (outcome.error)
          console::errorLine("Error loading paper sizes: " + failureText(outcome.error));
        else
          paperSizes_ = toVariantList(outcome.value);
        if (paperSizes_.isEmpty() || !select(paperSizes_.first().toMap())) applyCustom();
        isLoadingSizes_ = false;
        Q_EMIT changed();
      });
}

bool PlaygroundState::select(const QVariantMap& record) {
  const auto name = textOf(record.value(QStringLiteral("name")));
  const auto width = recordNumber(record, QStringLiteral("width"));
  const auto height = recordNumber(record, QStringLiteral("height"));
  if (!name || !width || !height) return false;
  selectedPaper_ = *name;
  widthMm_ = *width;
  heightMm_ = *height;
  // Written back as text; this is no edit by the operator, so the choice stays.
  widthText_ = writeDecimal(*width);
  heightText_ = writeDecimal(*height);
  return true;
}

void PlaygroundState::selectPaperSize(const QVariantMap& record) {
  if (!select(record)) applyCustom();
  Q_EMIT changed();
}

void PlaygroundState::applyCustom() {
  selectedPaper_ = kCustom;
  if (const auto width = readDecimal(widthText_)) widthMm_ = *width;
  if (const auto height = readDecimal(heightText_)) heightMm_ = *height;
}

void PlaygroundState::applyCustomFromControllers() {
  applyCustom();
  Q_EMIT changed();
}

void PlaygroundState::editWidth(const QString& text) {
  widthText_ = text;
  applyCustomFromControllers();
}

void PlaygroundState::editHeight(const QString& text) {
  heightText_ = text;
  applyCustomFromControllers();
}

void PlaygroundState::setImageUrlText(const QString& text) {
  if (text == imageUrlText_) return;
  imageUrlText_ = text;
  Q_EMIT imageUrlTextChanged();
}

void PlaygroundState::setCopies(int copies) {
  if (copies == copies_) return;
  copies_ = copies;
  Q_EMIT changed();
}

void PlaygroundState::testPrint() {
  refreshPreview();
  const QVariantList printers = provider_ ? provider_->printers() : QVariantList{};
  const QString url = imageUrlText_.trimmed();
  if (printers.isEmpty()) {
    Q_EMIT snackbar(QStringLiteral("No printers connected."), Snackbars::Default);
    return;
  }
  const auto printer = textOf(selectedPrinter_);
  if (!printer || printer->isEmpty()) {
    Q_EMIT snackbar(QStringLiteral("Select a printer first."), Snackbars::Default);
    return;
  }
  if (url.isEmpty()) {
    Q_EMIT snackbar(QStringLiteral("Enter an image URL to preview/print."), Snackbars::Default);
    return;
  }
  isTestPrinting_ = true;
  Q_EMIT changed();
  provider_->link().run<printing::ChannelMap>(
      this,
      [url = url.toStdString(), name = printer->toStdString(), width = widthMm_, height = heightMm_,
       copies = copies_, downloads = provider_->link().downloads()] {
        return printFromUrl(url, name, width, height, copies, downloads);
      },
      [this](Outcome<printing::ChannelMap> outcome) {
        if (outcome.error) {
          Q_EMIT snackbar(QStringLiteral("Test Print error: ") +
                              QString::fromStdString(failureText(outcome.error)),
                          Snackbars::Error);
        } else {
          const QVariantMap result = toVariantMap(outcome.value);
          const QString message = textOf(result.value(QStringLiteral("message")))
                                      .value_or(QStringLiteral("Print job submitted."));
          const QVariant status = result.value(QStringLiteral("status"));
          if (status.typeId() == QMetaType::QString && status.toString() == u"error")
            Q_EMIT snackbar(QStringLiteral("Test Print failed: ") + message, Snackbars::Error);
          else
            Q_EMIT snackbar(QStringLiteral("Test Print started: ") + message, Snackbars::Success);
        }
        isTestPrinting_ = false;
        Q_EMIT changed();
      });
}

}  // namespace tovra::ui
