#include "console/console_app.hpp"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <csignal>
#include <future>
#include <memory>

#include "console/app_provider.hpp"
#include "console/display_check.hpp"
#include "console/engine_link.hpp"
#include "console/fonts.hpp"
#include "console/module.hpp"
#include "console/qml_warnings.hpp"
#include "console/screenshots.hpp"
#include "engine/log/console.hpp"
#include "engine/printing/printing_channel.hpp"

namespace tovra::console {
namespace {

// The application's names (the desktop matches the window with the menu entry and its icon by
// them), its locale, its style and its fonts.
void setUpApplication() {
  QGuiApplication::setApplicationName(QStringLiteral("Tovra SaaS"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tovra"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QQuickStyle::setStyle(QStringLiteral("Material"));
  if (!loadBundledFonts()) log::errorLine("WARNING - the console's bundled fonts did not load");
}

// SIGINT and SIGTERM close the window; the application then ends as if the operator had.
void closeOnSignal(asio::signal_set& signals, QGuiApplication& app) {
  signals.async_wait([&app](const boost::system::error_code& ec, int) {
    if (ec) return;
    QMetaObject::invokeMethod(&app, [] {
      for (QWindow* window : QGuiApplication::topLevelWindows())
        window->close();
      QCoreApplication::quit();
    });
  });
}

// Makes the window and runs the application until it ends: when the operator closes the window,
// or once the pictures are written into `screenshotDir`. The view tree is gone on return.
int runWindow(QGuiApplication& app, AppProvider& provider,
              const std::optional<std::string>& screenshotDir) {
  registerConsoleModule();
  QQmlApplicationEngine engine;
  writeQmlWarnings(engine);
  addConsoleImportPath(engine);
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tovra/Console/MyApp.qml")));
  auto* window = engine.rootObjects().isEmpty()
                     ? nullptr
                     : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) {
    log::errorLine("tovra: the console's window could not be made");
    return 1;
  }
  std::unique_ptr<Screenshots> screenshots;
  if (screenshotDir) {
    screenshots =
        std::make_unique<Screenshots>(*window, provider, QString::fromStdString(*screenshotDir));
    QObject::connect(screenshots.get(), &Screenshots::finished, &app,
                     [](int code) { QCoreApplication::exit(code); });
  }
  return QGuiApplication::exec();
}

}  // namespace

int runConsole(int argc, char** argv, const ConsoleOptions& options) {
  DisplayCheck display;
  if (const auto& problem = display.problem()) {
    log::errorLine("tovra: cannot open the console: " + *problem +
                   "; run tovra --headless for the print service without a window");
    return 1;
  }

  // The settings (the account server's trust store among them) and the printing host are
  // prepared on a thread of their own while the toolkit starts, so that the window does not wait
  // for them.
  auto engineReady = std::async(std::launch::async, options.prepareEngine);

  QGuiApplication app(argc, argv);
  display.release();
  setUpApplication();

  EngineLink link(engineReady.get());
  AppProvider provider(link);
  provider.setPort(options.port);
  AppProvider::install(&provider);
  std::shared_ptr<void> beside;
  if (options.besideService) {
    asio::post(link.executor(),
               [&] { beside = options.besideService(link.executor(), provider.state()); });
  }
  asio::signal_set stopSignals(link.executor(), SIGINT, SIGTERM);
  closeOnSignal(stopSignals, app);

  const int status = runWindow(app, provider, options.screenshotDir);

  // The view tree is gone; now what runs beside the service ends on its loop, the service stops
  // and its loop ends.
  if (options.besideService) {
    std::promise<void> released;
    asio::post(link.executor(), [&] {
      beside.reset();
      released.set_value();
    });
    released.get_future().wait();
  }
  link.shutdown();
  AppProvider::install(nullptr);
  printing::installChannel(nullptr);
  return status;
}

}  // namespace tovra::console
