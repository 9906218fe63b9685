/*
 * Takes one picture of each console tab and reports the outcome through finished, 0 for success
 * and 1 for failure. checkReady() waits for the printers and the server status, then
 * preparePlayground() fills the playground with a locally drawn label. Once that has settled,
 * takeNext() steps through the tabs on a timer. Everything runs from signals and timers, so the
 * event loop must be running.
 */
#include "console/screenshots.hpp"

#include <QCursor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QUrl>

#include "console/app_provider.hpp"
#include "console/playground_state.hpp"
#include "engine/log/console.hpp"
#include "engine/operator/printer_record.hpp"

namespace tovra::console {
namespace {

constexpr int kWidth = 1440;
constexpr int kHeight = 900;
// Time for a tab switch to be laid out and drawn (no tab animates on being shown).
constexpr int kSettleMilliseconds = 400;
constexpr int kReadyTimeoutMilliseconds = 60000;
constexpr int kPollMilliseconds = 100;

// A 4 x 6 inch shipping label at 200 dpi, drawn here so that the picture needs no network.
QImage sampleLabel() {
  // 4 inches times 200 dots gives 800 pixels, and 6 times 200 gives 1200.
  QImage image(800, 1200, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 8));
  painter.drawRect(20, 20, 760, 1160);
  painter.fillRect(20, 20, 760, 170, QColor(0x4F, 0x46, 0xE5));

  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(72);
  font.setWeight(QFont::Black);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(20, 20, 760, 170), Qt::AlignCenter, QStringLiteral("PRIORITY"));

  painter.setPen(Qt::black);
  font.setPixelSize(34);
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  painter.drawText(60, 260, QStringLiteral("SHIP TO"));
  font.setPixelSize(46);
  font.setWeight(QFont::Normal);
  painter.setFont(font);
  const QStringList address = {QStringLiteral("Ada Lovelace"), QStringLiteral("12 Analytical Row"),
                               QStringLiteral("London EC1A 1BB"), QStringLiteral("United Kingdom")};
  // The baselines fall at 330, 392, 454 and 516, clear of the rule at 600.
  for (int line = 0; line < address.size(); ++line)
    painter.drawText(60, 330 + line * 62, address[line]);
  painter.fillRect(60, 600, 680, 6, Qt::black);

  // Bars of a made-up barcode: widths from a fixed pattern.
  int x = 80;
  // The widths repeat as 4, 10, 16, 7, 13, or 50 pixels for five steps, and only even steps are
  // painted, which leaves the odd ones as gaps. Twelve rounds bring x from 80 to 680; the last bar
  // starts at 694 and ends at 710, inside the right end of the rule above.
  for (int bar = 0; x < 700; ++bar) {
    const int width = 4 + (bar * 7 % 5) * 3;
    if (bar % 2 == 0) painter.fillRect(x, 660, width, 300, Qt::black);
    x += width;
  }
  font.setPixelSize(36);
  painter.setFont(font);
  painter.drawText(QRect(60, 980, 680, 60), Qt::AlignCenter,
                   QStringLiteral("1Z 999 AA1 01 2345 6784"));
  font.setPixelSize(30);
  painter.setFont(font);
  painter.drawText(QRect(60, 1070, 680, 60), Qt::AlignCenter,
                   QStringLiteral("4 x 6 in  \u2022  1 of 1"));
  return image;
}

// The item named `name` under `root`, looked for in the item tree: the tabs are made by a
// Repeater, whose items are not QObject children of the screen.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
  // A null root is allowed, so a caller can search under the result of an earlier search that
  // found nothing. The search goes depth first and returns the first match.
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

}  // namespace

// The order must match the main screen's tab indexes, because takeNext() uses one counter for
// both.
const QStringList Screenshots::kFiles = {
    QStringLiteral("dashboard.png"), QStringLiteral("printers.png"),
    QStringLiteral("playground.png"), QStringLiteral("settings.png")};

Screenshots::Screenshots(QQuickWindow& window, AppProvider& provider, QString directory,
                         QObject* parent)
    : QObject(parent), window_(&window), provider_(provider), directory_(std::move(directory)) {
  connect(&provider_, &AppProvider::changed, this, &Screenshots::checkReady);
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this,
          [this] { fail(waitingFor_ + QStringLiteral(" did not arrive within 60 s")); });
  deadline_.start(kReadyTimeoutMilliseconds);
  // Checked at once as well, so that a fetch already under way is noticed without waiting for the
  // next change.
  checkReady();
}

void Screenshots::checkReady() {
  if (started_) return;
  // Not loading is also the state before a fetch begins, so it proves nothing by itself. The fetch
  // counts as done only after loading was seen on and then off: false, true, false sets fetched_
  // at the third reading. This object must therefore exist before the fetch it waits for has
  // ended.
  if (provider_.isLoading()) sawLoading_ = true;
  if (sawLoading_ && !provider_.isLoading()) fetched_ = true;
  const bool serverKnown = provider_.serverStatus() != QStringLiteral("Initializing...");
  if (!fetched_ || !serverKnown) return;
  // Set before the work below, since further provider changes call this method again and must not
  // start a second run.
  started_ = true;
  deadline_.stop();
  if (!QDir().mkpath(directory_)) {
    fail(QStringLiteral("cannot make the folder ") + directory_);
    return;
  }
  window_->setWidth(kWidth);
  window_->setHeight(kHeight);
  // Keep the pointer off the window so that no card is drawn hovered.
  QCursor::setPos(window_->screen(), window_->geometry().bottomRight() + QPoint(40, 40));
  preparePlayground();
}

void Screenshots::preparePlayground() {
  auto* tab = findItem(window_->contentItem(), QStringLiteral("playgroundTab"));
  auto* state =
      tab ? qobject_cast<PlaygroundState*>(tab->property("tabState").value<QObject*>()) : nullptr;
  if (!state) return fail(QStringLiteral("the playground was not found"));

  const QString file = QDir(sampleDir_.path()).filePath(QStringLiteral("label.png"));
  if (!sampleDir_.isValid() || !sampleLabel().save(file, "PNG"))
    return fail(QStringLiteral("cannot write the sample label"));
  // Passed as a file URL, the form the image field takes, rather than as a bare path.
  state->setImageUrlText(QUrl::fromLocalFile(file).toString());

  const printing::Records& printers = provider_.state().printers();
  // Starts at the first printer, or -1 when there are none. A default printer found in the loop
  // replaces it, and the last one wins: with defaults in rows 1 and 2, row 2 is chosen. Without a
  // printer the custom size is applied instead.
  int chosen = printers.empty() ? -1 : 0;
  for (std::size_t i = 0; i < printers.size(); ++i)
    if (operator_::isDefaultPrinter(printers[i])) chosen = static_cast<int>(i);
  if (chosen >= 0)
    state->choosePrinter(chosen);
  else
    state->applyCustomFromControllers();

  waitingFor_ = QStringLiteral("the playground's paper sizes and preview");
  // The deadline starts afresh, so this second wait has a full 60 seconds of its own.
  deadline_.start(kReadyTimeoutMilliseconds);
  auto* poll = new QTimer(this);
  connect(poll, &QTimer::timeout, this, [this, poll] {
    if (!playgroundSettled()) return;
    // The timer is emitting the signal that runs this lambda, so it is deleted later, from the
    // event loop, and not here.
    poll->deleteLater();
    deadline_.stop();
    QTimer::singleShot(kSettleMilliseconds, this, &Screenshots::takeNext);
  });
  poll->start(kPollMilliseconds);
}

// The paper sizes are in and the preview has loaded (or failed to).
bool Screenshots::playgroundSettled() const {
  // A closed window counts as settled, which ends the polling and lets takeNext() report it. A
  // missing state or preview image also ends the wait, as there is nothing left to wait for.
  if (!window_) return true;
  auto* tab = findItem(window_->contentItem(), QStringLiteral("playgroundTab"));
  auto* state =
      tab ? qobject_cast<PlaygroundState*>(tab->property("tabState").value<QObject*>()) : nullptr;
  auto* image = findItem(tab, QStringLiteral("previewImage"));
  if (!state || !image) return true;
  // Image.Loading is 2.
  return !state->isLoadingSizes() && image->property("status").toInt() != 2;
}

void Screenshots::takeNext() {
  if (!window_) return fail(QStringLiteral("the window has closed"));
  auto* screen = window_->findChild<QObject*>(QStringLiteral("dashboardScreen"));
  if (!screen) return fail(QStringLiteral("the main screen was not found"));
  // Each call saves the tab that the previous call selected, then selects the next, so a tab has
  // the settle time to be drawn. With next_ at 0 nothing is saved and tab 0 is selected; the next
  // call writes dashboard.png and selects tab 1. The call that finds next_ at 4 writes
  // settings.png and finishes.
  if (next_ > 0) {
    const QImage image = window_->grabWindow();
    const QString path = QDir(directory_).filePath(kFiles[next_ - 1]);
    if (image.isNull() || !image.save(path, "PNG"))
      return fail(QStringLiteral("cannot write ") + path);
  }
  if (next_ == kFiles.size()) {
    Q_EMIT finished(0);
    return;
  }
  screen->setProperty("selectedIndex", next_);
  ++next_;
  QTimer::singleShot(kSettleMilliseconds, this, &Screenshots::takeNext);
}

// Only logs and emits, so callers return right after it to keep the sequence from going on.
void Screenshots::fail(const QString& problem) {
  log::errorLine(("tovra: screenshots: " + problem).toStdString());
  Q_EMIT finished(1);
}

}  // namespace tovra::console
