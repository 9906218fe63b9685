/*
 * Keeps the printer list, loading flag, port and server status that the view tree shows, and
 * reaches the print engine through EngineLink. An operation hands the link a function that makes a
 * coroutine and a callback that takes its Outcome; the callback updates the fields and emits
 * changed. One instance, made elsewhere, must be installed before QML asks create for it. Setting
 * the default printer continues into a fresh fetch of the list.
 */
#include "console/app_provider.hpp"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <string>

#include "console/channel_variant.hpp"
#include "console/engine_link.hpp"
#include "engine/log/console.hpp"
#include "engine/printing/printer.hpp"

namespace tovra::ui {
namespace {

// Not owned: install replaces it, and the destructor clears it.
AppProvider* installedProvider = nullptr;

// Each bridge call is made on a Printer of its own that lives in the coroutine's frame.
asio::awaitable<printing::Records> listPrinters() {
  printing::Printer printer;
  co_return co_await printer.getPrinters();
}

// The name is taken by value so that it stays in the coroutine's frame across the suspension.
asio::awaitable<bool> makeDefault(std::string name) {
  printing::Printer printer;
  co_return co_await printer.setDefaultPrinter(std::move(name));
}

}  // namespace

AppProvider::AppProvider(EngineLink& link, QObject* parent) : QObject(parent), link_(link) {}

AppProvider::~AppProvider() {
  // Only the installed instance clears the pointer, so destroying one that was replaced earlier
  // leaves its successor in place.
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

// Emits changed twice, when loading starts and when it ends. A failed fetch is logged and leaves
// the previous list in place; done is called either way, after the fields are final.
void AppProvider::fetchPrinters(std::function<void()> done) {
  isLoading_ = true;
  Q_EMIT changed();
  link_.run<printing::Records>(
      this, listPrinters, [this, done = std::move(done)](Outcome<printing::Records> outcome) {
        if (outcome.error) {
          console::line("Error fetching printers: " + failureText(outcome.error));
        } else {
          printers_ = toVariantList(outcome.value);
        }
        isLoading_ = false;
        Q_EMIT changed();
        if (done) done();
      });
}

// Both fields are set before the single signal, so a listener never sees the new text with the old
// running state.
void AppProvider::setServerInfo(const QString& text, bool listening) {
  serverStatus_ = text;
  isServerRunning_ = listening;
  Q_EMIT changed();
}

void AppProvider::setDefaultPrinter(const QString& name) {
  setDefaultPrinter(name, [](std::exception_ptr error) {
    if (error) console::errorLine("Error setting the default printer: " + failureText(error));
  });
}

void AppProvider::setDefaultPrinter(const QString& name,
                                    std::function<void(std::exception_ptr)> done) {
  link_.run<bool>(
      this, [printer = name.toStdString()] { return makeDefault(printer); },
      [this, done = std::move(done)](Outcome<bool> outcome) {
        if (outcome.error || !outcome.value) {
          if (done) done(outcome.error);
          return;
        }
        // The list is read again only after the change succeeded, and done waits for that. It gets
        // a null error even if this fetch fails, because the default was already set.
        fetchPrinters([done] {
          if (done) done(nullptr);
        });
      });
}

// Only stores the number; initServer reads it when called, so a later change does not affect a
// start already requested.
void AppProvider::setPort(int port) {
  port_ = port;
  Q_EMIT changed();
}

// The job captures the link and a copy of the port instead of this object. The run is tied to
// root, which may outlive the provider, so the callback checks a QPointer before it stores the
// result.
void AppProvider::initServer(QObject* root) {
  const int port = port_;
  EngineLink& link = link_;
  link.run<service::StartResult>(
      root, [&link, port] { return link.printService().startServer(port); },
      [self = QPointer<AppProvider>(this)](Outcome<service::StartResult> outcome) {
        // startServer never fails; its result text says what happened.
        if (self)
          self->setServerInfo(QString::fromStdString(outcome.value.text), outcome.value.listening);
      });
}

}  // namespace tovra::ui
