// The Qt Quick Test runner of the console's components: Material style, the bundled fonts, and an
// app state whose printing host the tests steer (QML singleton TestHost of Tovra.Testing).
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>
#include <memory>

#include "console/app_provider.hpp"
#include "console/engine_link.hpp"
#include "console/fonts.hpp"
#include "console/module.hpp"
#include "engine/printing/printing_channel.hpp"
#include "test_host.hpp"

class Setup : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  void applicationAvailable() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    tovra::console::loadBundledFonts();
    tovra::console::registerConsoleModule();
    host_ = std::make_shared<tovra::testing::TestHost>();
    tovra::printing::installChannel(host_);
    link_ = std::make_unique<tovra::console::EngineLink>();
    provider_ = std::make_unique<tovra::console::AppProvider>(*link_);
    tovra::console::AppProvider::install(provider_.get());
    qmlRegisterSingletonInstance("Tovra.Testing", 1, 0, "TestHost", host_.get());
  }

  void qmlEngineAvailable(QQmlEngine* engine) { tovra::console::addConsoleImportPath(*engine); }

  void cleanupTestCase() {
    tovra::console::AppProvider::install(nullptr);
    provider_.reset();
    link_.reset();
    tovra::printing::installChannel(nullptr);
  }

 private:
  std::shared_ptr<tovra::testing::TestHost> host_;
  std::unique_ptr<tovra::console::EngineLink> link_;
  std::unique_ptr<tovra::console::AppProvider> provider_;
};

QUICK_TEST_MAIN_WITH_SETUP(console, Setup)

#include "qml_test_main.moc"
