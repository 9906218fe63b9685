// The app state (operator_::AppState) as QML sees it: one instance for the whole run, reachable
// from QML as the singleton AppProvider. Each property has its own change signal, emitted when a
// notification of the app state names it; `changed` follows once per notification (fetchPrinters
// two, setServerInfo and setPort one each), all synchronously on the GUI thread.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <exception>
#include <functional>

#include "console/printer_list_model.hpp"
#include "engine/operator/app_state.hpp"

class QQmlEngine;
class QJSEngine;

namespace tovra::console {

class EngineLink;

class AppProvider : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(PrinterListModel* printers READ printers CONSTANT)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
  Q_PROPERTY(QString serverStatus READ serverStatus NOTIFY serverStatusChanged)
  Q_PROPERTY(int port READ port NOTIFY portChanged)
  Q_PROPERTY(bool isServerRunning READ isServerRunning NOTIFY isServerRunningChanged)

 public:
  static constexpr int kDefaultPort = operator_::AppState::kDefaultPort;

  explicit AppProvider(EngineLink& link, QObject* parent = nullptr);
  ~AppProvider() override;

  // QML's access to the instance: the one made before the view tree (see install()).
  static AppProvider* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
  // Makes `provider` the instance that QML reaches; null withdraws it.
  static void install(AppProvider* provider);
  // The installed instance, or null.
  static AppProvider* installed();

  // The app state itself, for the tabs' own state and for C++ readers.
  operator_::AppState& state() { return state_; }

  PrinterListModel* printers() { return &printers_; }
  bool isLoading() const { return state_.isLoading(); }
  QString serverStatus() const { return QString::fromStdString(state_.serverStatus()); }
  int port() const { return state_.port(); }
  bool isServerRunning() const { return state_.isServerRunning(); }

  // See operator_::AppState. `done` runs after the fetch's second notification.
  Q_INVOKABLE void fetchPrinters() { state_.fetchPrinters(); }
  void fetchPrinters(std::function<void()> done) { state_.fetchPrinters(std::move(done)); }

  Q_INVOKABLE void setServerInfo(const QString& text, bool listening);

  // From QML a failure that the bridge lets through is written as an error line; `done` gets it,
  // or null.
  Q_INVOKABLE void setDefaultPrinter(const QString& name);
  void setDefaultPrinter(const QString& name, std::function<void(std::exception_ptr)> done);

  Q_INVOKABLE void setPort(int port) { state_.setPort(port); }

  // The start-up sequence; its result is stored only while `root` (the console's root view) is
  // there.
  Q_INVOKABLE void initServer(QObject* root);

 Q_SIGNALS:
  void isLoadingChanged();
  void serverStatusChanged();
  void portChanged();
  void isServerRunningChanged();
  // After each notification of the app state, following the signals of what it changed.
  void changed();

 private:
  void follow(operator_::AppState::Changes changes);

  operator_::AppState state_;
  PrinterListModel printers_;
  operator_::Subscription subscription_;
};

}  // namespace tovra::console
