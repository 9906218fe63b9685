/*
 * Relays the operator app state to QML: the constructor subscribes to the state, and each
 * notification reaches follow(), which refreshes the printer model and emits the matching signals.
 * Calls from QML go the other way, into the state. The instance must be installed before QML asks
 * create() for it, and the file-level pointer refers to it without owning it.
 */
#include "console/app_provider.hpp"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

#include "console/engine_link.hpp"
#include "engine/log/console.hpp"

namespace tovra::console {
namespace {

AppProvider* installedProvider = nullptr;

}  // namespace

AppProvider::AppProvider(EngineLink& link, QObject* parent) : QObject(parent), state_(link) {
  // The callback captures this. subscription_ is the last member, so it is destroyed before the
  // model and the state that follow() uses.
  subscription_ =
      state_.subscribe([this](operator_::AppState::Changes changes) { follow(changes); });
}

AppProvider::~AppProvider() {
  // Destroying a provider that is not the installed one must not withdraw the other.
  if (installedProvider == this) installedProvider = nullptr;
}

AppProvider* AppProvider::create(QQmlEngine*, QJSEngine*) {
  Q_ASSERT_X(installedProvider, "AppProvider::create",
             "no app state installed before the view tree");
  // The instance belongs to whoever made it, not to the QML engine.
  QJSEngine::setObjectOwnership(installedProvider, QJSEngine::CppOwnership);
  return installedProvider;
}

void AppProvider::install(AppProvider* provider) {
  installedProvider = provider;
}

AppProvider* AppProvider::installed() {
  return installedProvider;
}

void AppProvider::follow(operator_::AppState::Changes changes) {
  using Property = operator_::AppState::Property;
  // The model is refilled before any signal goes out, so handlers already see the new printers.
  if (changes.contains(Property::Printers)) printers_.replace(state_.printers());
  if (changes.contains(Property::IsLoading)) Q_EMIT isLoadingChanged();
  if (changes.contains(Property::ServerStatus)) Q_EMIT serverStatusChanged();
  if (changes.contains(Property::Port)) Q_EMIT portChanged();
  if (changes.contains(Property::IsServerRunning)) Q_EMIT isServerRunningChanged();
  Q_EMIT changed();
}

void AppProvider::setServerInfo(const QString& text, bool listening) {
  state_.setServerInfo(text.toStdString(), listening);
}

void AppProvider::setDefaultPrinter(const QString& name) {
  setDefaultPrinter(name, [](std::exception_ptr error) {
    if (error)
      log::errorLine("Error setting the default printer: " + operator_::failureText(error));
  });
}

void AppProvider::setDefaultPrinter(const QString& name,
                                    std::function<void(std::exception_ptr)> done) {
  state_.setDefaultPrinter(name.toStdString(), std::move(done));
}

void AppProvider::initServer(QObject* root) {
  // QPointer turns null when the root view is destroyed, so the check never touches a dead object.
  state_.initServer([root = QPointer<QObject>(root)] { return !root.isNull(); });
}

}  // namespace tovra::console
