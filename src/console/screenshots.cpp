#include "console/screenshots.hpp"

#include <QCursor>
#include <QDir>
#include <QImage>

#include "console/app_provider.hpp"
#include "engine/core/console.hpp"

namespace tovra::ui {
namespace {

constexpr int kWidth = 1440;
constexpr int kHeight = 900;
// Time for a tab switch to be laid out and drawn (no tab animates on being shown).
constexpr int kSettleMilliseconds = 400;
constexpr int kReadyTimeoutMilliseconds = 60000;

}  // namespace

const QStringList Screenshots::kFiles = {
    QStringLiteral("dashboard.png"), QStringLiteral("printers.png"),
    QStringLiteral("playground.png"), QStringLiteral("settings.png")};

Screenshots::Screenshots(QQuickWindow& window, AppProvider& provider, QString directory,
                         QObject* parent)
    : QObject(parent), window_(&window), provider_(provider), directory_(std::move(directory)) {
  connect(&provider_, &AppProvider::changed, this, &Screenshots::checkReady);
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, [this] {
    fail(QStringLiteral("the start-up result and the printer list did not arrive within 60 s"));
  });
  deadline_.start(kReadyTimeoutMilliseconds);
  checkReady();
}

void Screenshots::checkReady() {
  if (started_) return;
  if (provider_.isLoading()) sawLoading_ = true;
  if (sawLoading_ && !provider_.isLoading()) fetched_ = true;
  const bool serverKnown = provider_.serverStatus() != QStringLiteral("Initializing...");
  if (!fetched_ || !serverKnown) return;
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
  QTimer::singleShot(kSettleMilliseconds, this, &Screenshots::takeNext);
}

void Screenshots::takeNext() {
  if (!window_) return fail(QStringLiteral("the window has closed"));
  auto* screen = window_->findChild<QObject*>(QStringLiteral("dashboardScreen"));
  if (!screen) return fail(QStringLiteral("the main screen was not found"));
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

void Screenshots::fail(const QString& problem) {
  console::errorLine(("tovra: screenshots: " + problem).toStdString());
  Q_EMIT finished(1);
}

}  // namespace tovra::ui
