// The whole console against the real CUPS scheduler, with queues the test makes: the status tab
// shows the listening service, the printers tab lists the queues, and "Set as Default" on a card
// makes that queue the default and moves the badge.
#include <cups/cups.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <cstdlib>
#include <functional>

#include "console/app_provider.hpp"
#include "console/engine_link.hpp"
#include "console/fonts.hpp"
#include "console/module.hpp"
#include "engine/printing/printing_channel.hpp"
#include "hosts/cups/cups_host.hpp"
#include "qt_test_main.hpp"
#include "support/cups_queues.hpp"

using tovra::testing::CupsQueues;
using tovra::ui::AppProvider;
using tovra::ui::EngineLink;

namespace {

// Items under `root` (drawn or not) that satisfy `wanted`, in tree order.
QList<QQuickItem*> findItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& wanted) {
  QList<QQuickItem*> found;
  for (QQuickItem* child : root->childItems()) {
    if (wanted(child)) found.push_back(child);
    found += findItems(child, wanted);
  }
  return found;
}

QQuickItem* named(QQuickWindow* window, const QString& objectName) {
  auto items = findItems(window->contentItem(),
                         [&](QQuickItem* item) { return item->objectName() == objectName; });
  return items.isEmpty() ? nullptr : items.first();
}

// The printer card whose title reads `name`.
QQuickItem* cardFor(QQuickWindow* window, const QString& name) {
  auto titles = findItems(window->contentItem(), [&](QQuickItem* item) {
    return item->objectName() == "printerTitle" && item->isVisible() &&
           item->property("text").toString() == name;
  });
  if (titles.isEmpty()) return nullptr;
  for (QQuickItem* item = titles.first(); item; item = item->parentItem())
    if (item->property("printer").isValid() && item->property("isHovered").isValid()) return item;
  return nullptr;
}

QQuickItem* childNamed(QQuickItem* root, const QString& objectName) {
  auto items = findItems(root, [&](QQuickItem* item) { return item->objectName() == objectName; });
  return items.isEmpty() ? nullptr : items.first();
}

QPoint centreOf(QQuickItem* item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The default destination as libcups reports it to this user.
QString cupsDefault() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  QString name;
  for (int i = 0; i < count; ++i)
    if (dests[i].is_default) name = QString::fromUtf8(dests[i].name);
  cupsFreeDests(count, dests);
  return name;
}

}  // namespace

class ConsoleEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void statusPrintersAndDefault() {
    QVERIFY2(CupsQueues::schedulerRunning(), "no CUPS scheduler: run scripts/start-cupsd");
    // Removes its queues and puts the user's default back when it goes.
    CupsQueues queues;
    const QString office =
        QString::fromStdString(queues.add("ConsoleOffice", tovra::testing::kPdfModel));
    const QString labels =
        QString::fromStdString(queues.add("ConsoleLabels", tovra::testing::kZebraModel));
    QCOMPARE(std::system(("lpoptions -d " + office.toStdString() + " >/dev/null").c_str()), 0);

    auto previous = tovra::printing::installChannel(tovra::hosts::cups::makeCupsHost());
    {
      tovra::ui::loadBundledFonts();
      tovra::ui::registerConsoleModule();
      EngineLink link;
      AppProvider provider(link);
      provider.setPort(0);
      AppProvider::install(&provider);
      QQmlApplicationEngine engine;
      tovra::ui::addConsoleImportPath(engine);
      engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tovra/Console/MyApp.qml")));
      QVERIFY(!engine.rootObjects().isEmpty());
      auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
      QVERIFY(window);
      QVERIFY(QTest::qWaitForWindowExposed(window));

      QQuickItem* statusTitle = named(window, "statusTitle");
      QVERIFY(statusTitle);
      QTRY_COMPARE_WITH_TIMEOUT(statusTitle->property("text").toString(),
                                QStringLiteral("Server is Active & Listening"), 15000);
      QVERIFY(named(window, "statusLine")
                  ->property("text")
                  .toString()
                  .startsWith("Tovra SaaS Engine running on port "));

      QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(named(window, "navItem1")));
      QCOMPARE(named(window, "headerTitle")->property("text").toString(),
               QStringLiteral("Connected Printers"));
      QTRY_VERIFY_WITH_TIMEOUT(cardFor(window, office) && cardFor(window, labels), 15000);
      QCOMPARE(cardFor(window, office)->property("isDefault").toBool(), true);
      QCOMPARE(cardFor(window, labels)->property("isDefault").toBool(), false);

      QQuickItem* button = childNamed(cardFor(window, labels), "setDefaultButton");
      QVERIFY(button);
      QTest::mouseMove(window, centreOf(button));
      QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(button));
      QTRY_COMPARE_WITH_TIMEOUT(cupsDefault(), labels, 15000);
      // The fetch that follows brings the badge to the new default.
      QTRY_VERIFY_WITH_TIMEOUT(
          cardFor(window, labels) && cardFor(window, labels)->property("isDefault").toBool(),
          15000);
      QCOMPARE(cardFor(window, office)->property("isDefault").toBool(), false);
      QVERIFY(childNamed(cardFor(window, labels), "defaultBadge")->isVisible());

      window->close();
      engine.clearComponentCache();
      AppProvider::install(nullptr);
    }
    tovra::printing::installChannel(previous);
  }
};

TOVRA_QT_TEST(ConsoleEndToEndTest);

#include "console_end_to_end_test.moc"
