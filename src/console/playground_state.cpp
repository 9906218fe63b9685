/*
 * Adapts the operator layer's playground to QML, holding no field values of its own. Getters read
 * the playground and convert to Qt types, while edits are converted the other way and handed
 * straight to it. News comes back through two subscriptions made in the constructor: property
 * changes become Qt signals in follow(), and messages become snackbar signals.
 */
#include "console/playground_state.hpp"

#include "console/app_provider.hpp"
#include "console/channel_variant.hpp"
#include "console/snackbars.hpp"

namespace tovra::console {
namespace {

// An absent text becomes an invalid QVariant, which QML sees as undefined, so it stays distinct
// from a present but empty string.
QVariant optionalText(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

QStringList toStringList(const std::vector<std::string>& texts) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(texts.size()));
  for (const auto& text : texts)
    list.push_back(QString::fromStdString(text));
  return list;
}

}  // namespace

// The length is passed along with the data, so the conversion does not depend on a terminating
// zero.
const QString PlaygroundState::kSampleImageUrl =
    QString::fromUtf8(operator_::Playground::kSampleImageUrl.data(),
                      static_cast<qsizetype>(operator_::Playground::kSampleImageUrl.size()));

// The installed provider is dereferenced at once, so one must be installed before QML creates this
// type.
PlaygroundState::PlaygroundState(QObject* parent)
    : PlaygroundState(*AppProvider::installed(), parent) {}

PlaygroundState::PlaygroundState(AppProvider& provider, QObject* parent)
    : QObject(parent), playground_(provider.state()) {
  // Both callbacks capture this. The handles they return are kept as members declared after
  // playground_, so they are destroyed before it.
  changes_ =
      playground_.subscribe([this](operator_::Playground::Changes changes) { follow(changes); });
  messages_ = playground_.onMessage([this](const operator_::Message& message) {
    Q_EMIT snackbar(QString::fromStdString(message.text), Snackbars::toneOf(message.tone));
  });
}

// Turns one notification, which may name several properties, into separate signals. A set holding
// Caption and WidthMm emits widthMmChanged first and captionChanged second, because the table
// decides the order. A property added to the playground needs a row here, or bindings to it are
// never told of its changes.
void PlaygroundState::follow(operator_::Playground::Changes changes) {
  using Property = operator_::Playground::Property;
  // One signal per property the notification names, in the order of the properties.
  static constexpr std::pair<Property, void (PlaygroundState::*)()> kSignals[] = {
      {Property::SelectedPrinter, &PlaygroundState::selectedPrinterChanged},
      {Property::PaperSizes, &PlaygroundState::paperSizesChanged},
      {Property::SelectedPaper, &PlaygroundState::selectedPaperChanged},
      {Property::WidthMm, &PlaygroundState::widthMmChanged},
      {Property::HeightMm, &PlaygroundState::heightMmChanged},
      {Property::WidthText, &PlaygroundState::widthTextChanged},
      {Property::HeightText, &PlaygroundState::heightTextChanged},
      {Property::ImageUrlText, &PlaygroundState::imageUrlTextChanged},
      {Property::Copies, &PlaygroundState::copiesChanged},
      {Property::IsLoadingSizes, &PlaygroundState::isLoadingSizesChanged},
      {Property::IsTestPrinting, &PlaygroundState::isTestPrintingChanged},
      {Property::PrinterLabels, &PlaygroundState::printerLabelsChanged},
      {Property::PrinterText, &PlaygroundState::printerTextChanged},
      {Property::PaperLabels, &PlaygroundState::paperLabelsChanged},
      {Property::PaperText, &PlaygroundState::paperTextChanged},
      {Property::Caption, &PlaygroundState::captionChanged},
      {Property::PreviewRatio, &PlaygroundState::previewRatioChanged},
      {Property::PreviewUrl, &PlaygroundState::previewUrlChanged},
  };
  for (const auto& [property, signal] : kSignals)
    if (changes.contains(property)) (this->*signal)();
}

QVariant PlaygroundState::selectedPrinter() const {
  return optionalText(playground_.selectedPrinter());
}

QVariantList PlaygroundState::paperSizes() const {
  return toVariantList(playground_.paperSizes());
}

QVariant PlaygroundState::selectedPaper() const {
  return optionalText(playground_.selectedPaper());
}

QStringList PlaygroundState::printerLabels() const {
  return toStringList(playground_.printerLabels());
}

QStringList PlaygroundState::paperLabels() const {
  return toStringList(playground_.paperLabels());
}

void PlaygroundState::choosePaper(const QString& value) {
  playground_.choosePaper(value.toStdString());
}

void PlaygroundState::loadPaperSizesForPrinter(const QString& name) {
  playground_.loadPaperSizesForPrinter(name.toStdString());
}

// The record goes back from QML's map form to the engine's form, the reverse of what paperSizes()
// does for its list.
void PlaygroundState::selectPaperSize(const QVariantMap& record) {
  playground_.selectPaperSize(fromVariantMap(record));
}

void PlaygroundState::editWidth(const QString& text) {
  playground_.editWidth(text.toStdString());
}

void PlaygroundState::editHeight(const QString& text) {
  playground_.editHeight(text.toStdString());
}

void PlaygroundState::setImageUrlText(const QString& text) {
  playground_.setImageUrlText(text.toStdString());
}

}  // namespace tovra::console
