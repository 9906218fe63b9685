// The app state: the printer list and whether it is being fetched, the print service's status
// text and whether it listens, and the port the service binds. One instance for the whole run,
// reachable from QML as the singleton AppProvider. Every change is followed by exactly one
// `changed` signal, delivered synchronously on the GUI thread.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <exception>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace tovra::ui {

class EngineLink;

class AppProvider : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantList printers READ printers NOTIFY changed)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(QString serverStatus READ serverStatus NOTIFY changed)
  Q_PROPERTY(int port READ port NOTIFY changed)
  Q_PROPERTY(bool isServerRunning READ isServerRunning NOTIFY changed)

 public:
  static constexpr int kDefaultPort = 4545;

  explicit AppProvider(EngineLink& link, QObject* parent = nullptr);
  ~AppProvider() override;

  // QML's access to the instance: the one made before the view tree (see install()).
  static AppProvider* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
  // Makes `provider` the instance that QML reaches; null withdraws it.
  static void install(AppProvider* provider);
  // The installed instance, or null.
  static AppProvider* installed();

  // The engine link, for the tabs' own calls to the printer bridge.
  EngineLink& link() { return link_; }

  QVariantList printers() const { return printers_; }
  bool isLoading() const { return isLoading_; }
  QString serverStatus() const { return serverStatus_; }
  int port() const { return port_; }
  bool isServerRunning() const { return isServerRunning_; }

  // Fetches the printer list: `isLoading` turns true (one notification), and when the fetch has
  // ended the list is replaced (on success) and `isLoading` turns false (the second). A failure
  // the printer bridge lets through writes "Error fetching printers: " and keeps the old list.
  // Fetches may overlap; the one that ends last decides the list. `done` runs after the second
  // notification.
  Q_INVOKABLE void fetchPrinters() { fetchPrinters({}); }
  void fetchPrinters(std::function<void()> done);

  Q_INVOKABLE void setServerInfo(const QString& text, bool listening);

  // Asks the host to make `name` the default printer; on success fetches the list again. A false
  // answer changes nothing and notifies no one. `done` gets the failure the bridge let through,
  // or null; from QML such a failure is written as an error line.
  Q_INVOKABLE void setDefaultPrinter(const QString& name);
  void setDefaultPrinter(const QString& name, std::function<void(std::exception_ptr)> done);

  Q_INVOKABLE void setPort(int port);

  // The start-up sequence: starts the print service on `port` and stores its status text and
  // listening flag with setServerInfo, unless `root` (the console's root view) is gone by the time
  // the result arrives. Returns at once. Used at start, by "Retry Connection" and after a port
  // change.
  Q_INVOKABLE void initServer(QObject* root);

 Q_SIGNALS:
  void changed();

 private:
  EngineLink& link_;
  QVariantList printers_;
  bool isLoading_ = false;
  QString serverStatus_ = QStringLiteral("Initializing...");
  int port_ = kDefaultPort;
  bool isServerRunning_ = false;
};

}  // namespace tovra::ui
