// Pictures of the console: once the start-up result is known and the first printer fetch has
// ended, the playground is given a printer (the default one, else the first) and a sample label
// drawn into a local file for its preview; when its sizes and the preview are in, the window is
// drawn at 1440 x 900 on each of its four tabs and saved as PNG files.
#pragma once

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

namespace tovra::console {

class AppProvider;

class Screenshots : public QObject {
  Q_OBJECT

 public:
  // The file of each tab, in tab order.
  static const QStringList kFiles;

  Screenshots(QQuickWindow& window, AppProvider& provider, QString directory,
              QObject* parent = nullptr);

 Q_SIGNALS:
  // All pictures written (status 0), or a failure told on standard error (status 1).
  void finished(int status);

 private:
  void checkReady();
  void preparePlayground();
  bool playgroundSettled() const;
  void takeNext();
  void fail(const QString& problem);

  QPointer<QQuickWindow> window_;
  AppProvider& provider_;
  QString directory_;
  bool sawLoading_ = false;
  bool fetched_ = false;
  bool started_ = false;
  int next_ = 0;
  QTimer deadline_;
  QTemporaryDir sampleDir_{QDir::tempPath() + QStringLiteral("/tovra-screenshots-XXXXXX")};
  QString waitingFor_ = QStringLiteral("the start-up result and the printer list");
};

}  // namespace tovra::console
