// The app state against a scripted printing host and the real print service.
#include "console/app_provider.hpp"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "console/engine_link.hpp"
#include "qt_test_main.hpp"
#include "support/console_capture.hpp"
#include "support/fake_printing_host.hpp"
#include "test_host.hpp"

using tovra::testing::ConsoleCapture;
using tovra::testing::InstalledChannel;
using tovra::testing::TestHost;
using tovra::ui::AppProvider;
using tovra::ui::EngineLink;

namespace {

QVariantMap printer(const QString& name, bool isDefault = false) {
  return {{"name", name}, {"isDefault", isDefault}, {"paperWidth", 101.6}, {"paperHeight", 152.4}};
}

// Gamma stands at index 2 and is not the default here; setDefaultPrinter() reads that index to see
// whether the flag has moved.
const QVariantList kThree = {printer("Alpha", true), printer("Beta"), printer("Gamma")};

// A port that something else already listens on, for as long as the object lives.
class TakenPort {
 public:
  // Port 0 makes the system pick a free port, and this acceptor constructor also binds and
  // listens, so a later bind to port() finds it in use.
  TakenPort() : acceptor_(io_, {boost::asio::ip::tcp::v4(), 0}) {}
  int port() const { return acceptor_.local_endpoint().port(); }

 private:
  // Declared before the acceptor, which is built on it and must be destroyed first.
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace

// Qt Test calls init() before and cleanup() after every test function and every data row, so no
// printer list, signal count or held call carries over from one case to the next.
class AppProviderTest : public QObject {
  Q_OBJECT

 private:
  std::shared_ptr<TestHost> host_;
  std::unique_ptr<InstalledChannel> installed_;
  std::unique_ptr<EngineLink> link_;
  std::unique_ptr<AppProvider> provider_;

  // Fetches, waiting until the fetch has ended.
  void fetch() {
    bool ended = false;
    provider_->fetchPrinters([&] { ended = true; });
    // QTRY_VERIFY runs the event loop while it waits, which gives the callback its chance to set
    // the flag.
    QTRY_VERIFY(ended);
  }

 private Q_SLOTS:
  // The channel needs the host and the provider takes the link by reference, so the host and the
  // link must exist first.
  void init() {
    host_ = std::make_shared<TestHost>();
    installed_ = std::make_unique<InstalledChannel>(host_);
    link_ = std::make_unique<EngineLink>();
    provider_ = std::make_unique<AppProvider>(*link_);
  }

  // Takes the fixture down in reverse order, so the provider goes before the link it refers to.
  void cleanup() {
    provider_.reset();
    link_.reset();
    installed_.reset();
    host_.reset();
  }

  void startsWithInitialValues() {
    QCOMPARE(provider_->printers(), QVariantList{});
    QCOMPARE(provider_->isLoading(), false);
    QCOMPARE(provider_->serverStatus(), QStringLiteral("Initializing..."));
    QCOMPARE(provider_->port(), 4545);
    QCOMPARE(provider_->isServerRunning(), false);
  }

  // Each row gives the failure of the second fetch, the list expected after it and the console
  // line expected, where an empty string means no output at all.
  void fetchPrinters_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<QVariantList>("expected");
    QTest::addColumn<QString>("line");
    QTest::newRow("list") << int(TestHost::NoFailure) << QVariantList{printer("Delta")} << "";
    // The bridge turns a host error into an empty list.
    QTest::newRow("host error") << int(TestHost::HostError) << QVariantList{}
                                << "Failed to get printers: 'the test host refuses printerlist'.";
    // Failures the bridge lets through keep the previous list.
    QTest::newRow("no handler") << int(TestHost::NoHandler) << kThree
                                << "Error fetching printers: No implementation found for method "
                                   "printerlist on channel tovra/printing";
    QTest::newRow("wrong shape")
        << int(TestHost::WrongShape) << kThree
        << "Error fetching printers: Unexpected answer to \"printerlist\": "
           "expected a list of maps, got string";
  }

  // Seeds the provider with three printers from a healthy host, then fetches again under the row's
  // conditions. Without the seed, a failure that keeps the previous list would look the same as
  // one that empties it.
  void fetchPrinters() {
    QFETCH(int, failure);
    QFETCH(QVariantList, expected);
    QFETCH(QString, line);
    host_->setPrinters(kThree);
    fetch();

    if (failure == TestHost::NoFailure)
      host_->setPrinters(expected);
    else
      host_->failPrinters(TestHost::Failure(failure));
    // Capture and spy start after the seeding fetch, so they record the second fetch only.
    ConsoleCapture console;
    QSignalSpy changes(provider_.get(), &AppProvider::changed);
    QList<bool> loadingSeen;
    // The flag is read inside the signal, because once the fetch has ended only its final value is
    // left to see.
    connect(provider_.get(), &AppProvider::changed, this,
            [&] { loadingSeen.push_back(provider_->isLoading()); });
    fetch();

    // One signal for the start and one for the end, in the failing rows too: the flag must not
    // stay true after an error.
    QCOMPARE(loadingSeen, (QList<bool>{true, false}));
    QCOMPARE(changes.count(), 2);
    QCOMPARE(provider_->printers(), expected);
    QStringList lines;
    for (const auto& text : console.out())
      lines.push_back(QString::fromStdString(text));
    QCOMPARE(lines, line.isEmpty() ? QStringList{} : QStringList{line});
  }

  // Sends keys that printer() does not set, among them a list and a nested map, to show that
  // records pass through whole rather than being cut to a known set of fields.
  void printerRecordsKeepEveryKey() {
    const QVariantMap record{{"name", "Label"},
                             {"location", "Dock 4"},
                             {"stateReasons", QVariantList{"none"}},
                             {"extra", QVariantMap{{"nested", 1}}}};
    host_->setPrinters({record});
    fetch();
    const QVariantMap got = provider_->printers().first().toMap();
    // QVariantMap keeps its keys sorted, so this compares the sets of keys whatever order they
    // arrived in.
    QCOMPARE(got.keys(), record.keys());
    QCOMPARE(got.value("location").toString(), QStringLiteral("Dock 4"));
    QCOMPARE(got.value("stateReasons").toList().first().toString(), QStringLiteral("none"));
    QCOMPARE(got.value("extra").toMap().value("nested").toLongLong(), 1);
  }

  // Holds both answers in the host and releases them in reverse order, which fixes an interleaving
  // that would otherwise depend on timing.
  void overlappingFetchesEndWithTheLastToComplete() {
    host_->setHolding(true);
    QSignalSpy changes(provider_.get(), &AppProvider::changed);
    int ended = 0;
    provider_->fetchPrinters([&] { ++ended; });
    provider_->fetchPrinters([&] { ++ended; });
    QTRY_COMPARE(host_->heldCalls(), 2);
    // Each start notifies, even the second one, which finds the flag already true.
    QCOMPARE(changes.count(), 2);
    QVERIFY(provider_->isLoading());

    // The second fetch ends first: the flag turns false although the first still runs.
    host_->release(1, {printer("Second")});
    QTRY_COMPARE(ended, 1);
    QCOMPARE(provider_->isLoading(), false);
    QCOMPARE(provider_->printers(), QVariantList{printer("Second")});

    // The older fetch answers last and its list replaces the newer one: completion order decides,
    // not the order of the calls.
    host_->release(0, {printer("First")});
    QTRY_COMPARE(ended, 2);
    QCOMPARE(provider_->printers(), QVariantList{printer("First")});
    // Two starts and two ends make four signals.
    QCOMPARE(changes.count(), 4);
  }

  // The column "fetches" says whether the printer list is read again afterwards, and "fails"
  // whether the callback receives an exception.
  void setDefaultPrinter_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("fetches");
    QTest::addColumn<bool>("fails");
    QTest::newRow("made default") << int(TestHost::NoFailure) << true << true << false;
    QTest::newRow("host says no") << int(TestHost::NoFailure) << false << false << false;
    // A host error behaves like the answer false: no new fetch and no exception. The two rows
    // below it do reach the callback as exceptions.
    QTest::newRow("host error") << int(TestHost::HostError) << true << false << false;
    QTest::newRow("no handler") << int(TestHost::NoHandler) << true << false << true;
    QTest::newRow("wrong shape") << int(TestHost::WrongShape) << true << false << true;
  }

  void setDefaultPrinter() {
    QFETCH(int, failure);
    QFETCH(bool, answer);
    QFETCH(bool, fetches);
    QFETCH(bool, fails);
    host_->setPrinters(kThree);
    fetch();
    host_->answerDefault(answer);
    host_->failDefault(TestHost::Failure(failure));
    // The seeding fetch has already called printerlist, so only the difference from this count
    // belongs to the request under test.
    const int listCallsBefore = host_->calls("printerlist");
    QSignalSpy changes(provider_.get(), &AppProvider::changed);

    bool done = false;
    std::exception_ptr error;
    // A null exception_ptr is the successful outcome, so a separate flag has to tell that the
    // callback ran.
    provider_->setDefaultPrinter("Gamma", [&](std::exception_ptr e) {
      error = e;
      done = true;
    });
    QTRY_VERIFY(done);

    QCOMPARE(host_->defaultRequests(), QStringList{"Gamma"});
    QCOMPARE(bool(error), fails);
    QCOMPARE(host_->calls("printerlist") - listCallsBefore, fetches ? 1 : 0);
    // The two signals are the start and end of the new fetch; setting the default sends none of
    // its own, so the other rows stay at 0.
    QCOMPARE(changes.count(), fetches ? 2 : 0);
    const QVariantMap gamma = provider_->printers().at(2).toMap();
    QCOMPARE(gamma.value("isDefault").toBool(), fetches);
  }

  // Status text and running flag change together under a single signal, so a listener is not
  // notified once for each.
  void setServerInfoAndSetPortNotifyOnce() {
    QSignalSpy changes(provider_.get(), &AppProvider::changed);
    provider_->setServerInfo("Tovra SaaS Engine running on port 4545", true);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(provider_->isServerRunning(), true);
    provider_->setPort(8080);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(provider_->port(), 8080);
  }

  void initServerStoresTheStartResult() {
    QObject root;
    QSignalSpy changes(provider_.get(), &AppProvider::changed);
    // Port 0 lets the system choose, so the test cannot clash with a service already running; the
    // status is therefore compared only up to the port number.
    provider_->setPort(0);
    provider_->initServer(&root);
    // One signal comes from setPort() and one from the start result. The restart below adds the
    // same pair, which makes 4.
    QTRY_COMPARE(changes.count(), 2);
    QVERIFY(provider_->isServerRunning());
    QVERIFY(provider_->serverStatus().startsWith("Tovra SaaS Engine running on port "));

    // A restart whose bind fails after a successful start.
    TakenPort taken;
    provider_->setPort(taken.port());
    provider_->initServer(&root);
    QTRY_COMPARE(changes.count(), 4);
    QCOMPARE(provider_->isServerRunning(), false);
    // Only the text around the parentheses is compared; what stands between them is left open.
    const QString prefix = QString("Error: Port %1 is already in use (").arg(taken.port());
    QVERIFY2(
        provider_->serverStatus().startsWith(prefix) && provider_->serverStatus().endsWith(")."),
        qPrintable(provider_->serverStatus()));
  }

  void initServerDropsTheResultForAGoneRoot() {
    QSignalSpy changes(provider_.get(), &AppProvider::changed);
    provider_->setPort(0);
    // Drops the signal of setPort(), so that from here on the count covers start results only.
    changes.clear();
    auto gone = std::make_unique<QObject>();
    provider_->initServer(gone.get());
    // The root dies before the test returns to the event loop, while the first start's result is
    // still to be delivered.
    gone.reset();
    // Runs of the start-up never overlap, so once the second result is in, the first one has
    // long been delivered, or dropped.
    QObject root;
    provider_->initServer(&root);
    QTRY_COMPARE(changes.count(), 1);
    // QTRY_COMPARE stops as soon as the count is 1, so this extra wait gives a wrongly delivered
    // first result time to raise it to 2.
    QTest::qWait(50);
    QCOMPARE(changes.count(), 1);
  }
};

TOVRA_QT_TEST(AppProviderTest);

#include "app_provider_test.moc"
