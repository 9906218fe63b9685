// The whole console against the real CUPS scheduler, with queues the test makes: the status tab
// shows the listening service, the printers tab lists the queues, and "Set as Default" on a card
// makes that queue the default and moves the badge; a test print from the playground becomes a
// CUPS job, and a port applied in Settings moves the service.
#include <QtQuickTest/quicktest.h>
#include <cups/cups.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <boost/asio/ip/tcp.hpp>
#include <cstdlib>
#include <functional>
#include <memory>

#include "console/app_provider.hpp"
#include "console/engine_link.hpp"
#include "console/fonts.hpp"
#include "console/module.hpp"
#include "engine/printing/printing_channel.hpp"
#include "hosts/cups/cups_host.hpp"
#include "qt_test_main.hpp"
#include "support/cups_queues.hpp"
#include "support/download_server.hpp"
#include "support/ports.hpp"
#include "support/printable_images.hpp"
#include "support/raw_http.hpp"

using tovra::console::AppProvider;
using tovra::console::EngineLink;
using tovra::testing::CupsQueues;
using tovra::testing::DownloadServer;
using tovra::testing::ServedAnswer;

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

// Shows tab `index` from the sidebar and waits until its items are laid out and drawn, so that
// the positions the next clicks aim at are the ones on screen.
bool showTab(QQuickWindow* window, int index) {
  QTest::mouseClick(window, Qt::LeftButton, {},
                    centreOf(named(window, QStringLiteral("navItem%1").arg(index))));
  QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
  return QQuickTest::qWaitForPolish(window) && drawn.wait(5000);
}

// A visible entry of an open dropdown (popups live outside the window's content item).
QQuickItem* popupEntry(QQuickWindow* window, const QString& text) {
  QQuickItem* root = window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                         : window->contentItem();
  auto items = findItems(root, [&](QQuickItem* item) {
    return item->inherits("QQuickMenuItem") && item->isVisible() &&
           item->property("text").toString() == text;
  });
  return items.isEmpty() ? nullptr : items.first();
}

// Opens the dropdown and clicks its entry `text`, as the operator does.
bool chooseFrom(QQuickWindow* window, QQuickItem* dropdown, const QString& text) {
  QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(dropdown));
  QQuickItem* entry = nullptr;
  if (!QTest::qWaitFor([&] { return (entry = popupEntry(window, text)) && entry->opacity() == 1; },
                       5000))
    return false;
  QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(entry));
  return QTest::qWaitFor([&] { return !popupEntry(window, text); }, 5000);
}

// Replaces the field's text by typing.
void typeInto(QQuickWindow* window, QQuickItem* field, const QString& text) {
  QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(field));
  QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(window, Qt::Key_Backspace);
  for (const QChar character : text)
    QTest::keyClick(window, character.toLatin1());
}

// Whether something accepts connections on 127.0.0.1:port.
bool listens(int port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)},
                 error);
  return !error;
}

// The console of one test: the app state on the given port, the window loaded and shown.
struct Console {
  tovra::console::EngineLink link;
  AppProvider provider{link};
  std::unique_ptr<QQmlApplicationEngine> engine;
  QQuickWindow* window = nullptr;

  explicit Console(int port) {
    tovra::console::loadBundledFonts();
    tovra::console::registerConsoleModule();
    provider.setPort(port);
    AppProvider::install(&provider);
    engine = std::make_unique<QQmlApplicationEngine>();
    tovra::console::addConsoleImportPath(*engine);
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Tovra/Console/MyApp.qml")));
    if (!engine->rootObjects().isEmpty())
      window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
  }

  ~Console() {
    if (window) window->close();
    engine.reset();
    AppProvider::install(nullptr);
  }
};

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
      tovra::console::loadBundledFonts();
      tovra::console::registerConsoleModule();
      EngineLink link;
      AppProvider provider(link);
      provider.setPort(0);
      AppProvider::install(&provider);
      QQmlApplicationEngine engine;
      tovra::console::addConsoleImportPath(engine);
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

      QVERIFY(showTab(window, 1));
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

class ConsolePlaygroundSettingsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A test print of an image from a local server lands on the chosen queue with the chosen
  // copies, and the green snackbar says it started.
  void testPrintBecomesACupsJob() {
    QVERIFY2(CupsQueues::schedulerRunning(), "no CUPS scheduler: run scripts/start-cupsd");
    CupsQueues queues;
    const std::string queue = queues.add("ConsolePlayground", tovra::testing::kPdfModel);
    const auto png = tovra::testing::makeImage("png");
    DownloadServer images([&](std::string_view) {
      ServedAnswer answer;
      answer.headers = {{"content-type", "image/png"}};
      answer.body = std::string(png.begin(), png.end());
      return answer;
    });

    auto previous = tovra::printing::installChannel(tovra::hosts::cups::makeCupsHost());
    {
      Console console(0);
      QQuickWindow* window = console.window;
      QVERIFY(window);
      QVERIFY(QTest::qWaitForWindowExposed(window));
      QTRY_VERIFY_WITH_TIMEOUT(!console.provider.state().printers().empty(), 15000);

      QVERIFY(showTab(window, 2));
      QCOMPARE(named(window, "headerTitle")->property("text").toString(),
               QStringLiteral("Admin Playground"));
      QVERIFY(chooseFrom(window, named(window, "printerDropdown"), QString::fromStdString(queue)));
      // The queue's own first size is selected once its sizes are in.
      QTRY_VERIFY_WITH_TIMEOUT(named(window, "paperDropdown")->property("count").toInt() > 1 &&
                                   !named(window, "sizesProgress")->isVisible(),
                               15000);
      const QString caption = named(window, "previewCaption")->property("text").toString();
      QVERIFY2(!caption.startsWith("Custom") && !caption.startsWith("Paper \u2022"),
               qPrintable(caption));
      QVERIFY(chooseFrom(window, named(window, "copiesDropdown"), QStringLiteral("2")));
      QCOMPARE(named(window, "copiesText")->property("text").toString(),
               QStringLiteral("Selected: 2"));
      typeInto(window, named(window, "imageUrlField"),
               QString::fromStdString(images.url("/playground-label.png")));

      QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(named(window, "testPrintButton")));
      QQuickItem* snackbar = named(window, "snackbar");
      QTRY_VERIFY_WITH_TIMEOUT(snackbar->isVisible(), 30000);
      const QString message = named(window, "snackbarText")->property("text").toString();
      QVERIFY2(message.startsWith("Test Print started: "), qPrintable(message));
      QCOMPARE(snackbar->property("color").value<QColor>(), QColor("#16A34A"));

      QTRY_COMPARE_WITH_TIMEOUT(CupsQueues::jobs(queue).size(), std::size_t(1), 15000);
      const auto job =
          CupsQueues::jobWhenEnded(CupsQueues::jobs(queue).front(), std::chrono::seconds(60));
      QVERIFY(job);
      QCOMPARE(job->copies, 2);
      QCOMPARE(QString::fromStdString(job->name),
               QStringLiteral("Remote Print: playground-label.png"));
    }
    tovra::printing::installChannel(previous);
  }

  // Applying a port moves the service there and the status tab says so; a port another socket
  // holds leaves the service offline with the port-in-use text.
  void applyingAPortMovesTheService() {
    Console console(tovra::testing::closedPort());
    QQuickWindow* window = console.window;
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QQuickItem* statusLine = named(window, "statusLine");
    QTRY_VERIFY_WITH_TIMEOUT(console.provider.isServerRunning(), 15000);
    const int first = console.provider.port();
    QVERIFY(listens(first));

    int second = tovra::testing::closedPort();
    while (second == first)
      second = tovra::testing::closedPort();
    QVERIFY(showTab(window, 3));
    QQuickItem* field = named(window, "portField");
    QCOMPARE(field->property("text").toString(), QString::number(first));
    typeInto(window, field, QString::number(second));
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(named(window, "applyButton")));
    QTRY_VERIFY(named(window, "snackbarText"));
    QCOMPARE(named(window, "snackbarText")->property("text").toString(),
             QStringLiteral("Restarting server on port %1...").arg(second));
    QTRY_COMPARE_WITH_TIMEOUT(statusLine->property("text").toString(),
                              QStringLiteral("Tovra SaaS Engine running on port %1").arg(second),
                              15000);
    const auto answers = tovra::testing::exchange(static_cast<unsigned short>(second),
                                                  tovra::testing::requestText("GET", "/status"));
    QCOMPARE(answers.size(), std::size_t(1));
    QCOMPARE(answers.front().result_int(), 200);
    QVERIFY(!listens(first));

    // A port that another socket holds.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::tcp::v4(), 0});
    const int taken = holder.local_endpoint().port();
    typeInto(window, field, QString::number(taken));
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(named(window, "applyButton")));
    QTRY_COMPARE_WITH_TIMEOUT(named(window, "statusTitle")->property("text").toString(),
                              QStringLiteral("Server Offline"), 15000);
    QVERIFY2(statusLine->property("text").toString().startsWith(
                 QStringLiteral("Error: Port %1 is already in use (").arg(taken)),
             qPrintable(statusLine->property("text").toString()));
    QVERIFY(!listens(second));
    QVERIFY(showTab(window, 0));
    QTRY_VERIFY(named(window, "retryButton")->isVisible());
  }
};

TOVRA_QT_TEST(ConsoleEndToEndTest);
TOVRA_QT_TEST(ConsolePlaygroundSettingsTest);

#include "console_end_to_end_test.moc"
