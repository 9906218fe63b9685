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

namespace tovra::ui {

int runConsole(int argc, char** argv, const ConsoleOptions& options) {
  DisplayCheck display;
  if (const auto& problem = display.problem()) {
    console::errorLine("tovra: cannot open the console: " + *problem +
                       "; run tovra --headless for the print service without a window");
    return 1;
  }

  // The settings (the account server's trust store among them) and the printing host are
  // prepared on a thread of their own while the toolkit starts, so that the window does not wait
  // for them.
  auto engineReady = std::async(std::launch::async, options.prepareEngine);

  QGuiApplication app(argc, argv);
  display.release();
  QGuiApplication::setApplicationName(QStringLiteral("Tovra SaaS"));
  // Lets the desktop match the window with the menu entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("tovra"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QQuickStyle::setStyle(QStringLiteral("Material"));
  if (!loadBundledFonts()) console::errorLine("WARNING - the console's bundled fonts did not load");

  EngineLink link(engineReady.get());
  AppProvider provider(link);
  provider.setPort(options.port);
  AppProvider::install(&provider);

  // SIGINT and SIGTERM close the window; the application then ends as if the operator had.
  asio::signal_set stopSignals(link.executor(), SIGINT, SIGTERM);
  stopSignals.async_wait([&app](const boost::system::error_code& ec, int) {
    if (ec) return;
    QMetaObject::invokeMethod(&app, [] {
      for (QWindow* window : QGuiApplication::topLevelWindows())
        window->close();
      QCoreApplication::quit();
    });
  });

  int status = 0;
  {
    registerConsoleModule();
    QQmlApplicationEngine engine;
    writeQmlWarnings(engine);
    addConsoleImportPath(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tovra/Console/MyApp.qml")));
    auto* window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
      console::errorLine("tovra: the console's window could not be made");
      status = 1;
    } else {
      std::unique_ptr<Screenshots> screenshots;
      if (options.screenshotDir) {
        screenshots = std::make_unique<Screenshots>(*window, provider,
                                                    QString::fromStdString(*options.screenshotDir));
        QObject::connect(screenshots.get(), &Screenshots::finished, &app,
                         [](int code) { QCoreApplication::exit(code); });
      }
      status = QGuiApplication::exec();
    }
  }

  // The view tree is gone; now the service stops and its loop ends.
  link.shutdown();
  AppProvider::install(nullptr);
  printing::installChannel(nullptr);
  return status;
}

}  // namespace tovra::ui
