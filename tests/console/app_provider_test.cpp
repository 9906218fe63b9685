// The app state as QML sees it, against a scripted printing host and the real print service: its
// notifications as property signals and `changed`, the printers as a list model, and the root
// view that the start-up result is stored for. What the app state itself does is tested in
// tests/engine/operator.
#include "console/app_provider.hpp"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "console/engine_link.hpp"
#include "console/printer_list_model.hpp"
#include "qt_test_main.hpp"
#include "support/fake_printing_host.hpp"
#include "test_host.hpp"

using tovra::console::AppProvider;
using tovra::console::EngineLink;
using tovra::console::PrinterListModel;
using tovra::testing::InstalledChannel;
using tovra::testing::TestHost;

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

// The signals of an AppProvider, counted from the moment it is made.
struct Signals {
  explicit Signals(AppProvider& provider)
      : changed(&provider, &AppProvider::changed),
        isLoading(&provider, &AppProvider::isLoadingChanged),
        serverStatus(&provider, &AppProvider::serverStatusChanged),
        port(&provider, &AppProvider::portChanged),
        isServerRunning(&provider, &AppProvider::isServerRunningChanged),
        reset(provider.printers(), &PrinterListModel::modelReset) {}

  // changed, isLoading, serverStatus, port, isServerRunning, model resets.
  QList<int> counts() const {
    return {int(changed.count()), int(isLoading.count()),       int(serverStatus.count()),
            int(port.count()),    int(isServerRunning.count()), int(reset.count())};
  }

  QSignalSpy changed, isLoading, serverStatus, port, isServerRunning, reset;
};

}  // namespace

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
    QCOMPARE(provider_->printers()->count(), 0);
    QCOMPARE(provider_->isLoading(), false);
    QCOMPARE(provider_->serverStatus(), QStringLiteral("Initializing..."));
    QCOMPARE(provider_->port(), 4545);
    QCOMPARE(provider_->isServerRunning(), false);
  }

  // `changed` once per notification of the app state (a fetch two, setServerInfo and setPort one,
  // a refused default none); a property's own signal only when the notification names it.
  void signalsFollowTheNotifications() {
    host_->setPrinters(kThree);
    Signals seen(*provider_);
    QList<bool> loadingSeen;
    connect(provider_.get(), &AppProvider::changed, this,
            [&] { loadingSeen.push_back(provider_->isLoading()); });
    fetch();
    QCOMPARE(loadingSeen, (QList<bool>{true, false}));
    QCOMPARE(seen.counts(), (QList<int>{2, 2, 0, 0, 0, 1}));

    // The same list again: the model keeps its rows.
    fetch();
    QCOMPARE(seen.counts(), (QList<int>{4, 4, 0, 0, 0, 1}));

    // A failure the bridge lets through still ends with the second notification.
    host_->failPrinters(TestHost::NoHandler);
    fetch();
    QCOMPARE(seen.counts(), (QList<int>{6, 6, 0, 0, 0, 1}));
    QCOMPARE(provider_->printers()->count(), 3);

    provider_->setServerInfo("Tovra SaaS Engine running on port 4545", true);
    QCOMPARE(seen.counts(), (QList<int>{7, 6, 1, 0, 1, 1}));
    provider_->setServerInfo("Tovra SaaS Engine running on port 4545", true);
    QCOMPARE(seen.counts(), (QList<int>{8, 6, 1, 0, 1, 1}));
    provider_->setPort(8080);
    QCOMPARE(seen.counts(), (QList<int>{9, 6, 1, 1, 1, 1}));
    QCOMPARE(provider_->port(), 8080);

    // The host says no: no fetch, no notification.
    host_->answerDefault(false);
    bool done = false;
    provider_->setDefaultPrinter("Gamma", [&](std::exception_ptr) { done = true; });
    QTRY_VERIFY(done);
    QTest::qWait(50);
    QCOMPARE(seen.counts(), (QList<int>{9, 6, 1, 1, 1, 1}));
  }

  // The printers reach QML as a list model: a row per record with the keys the views read, and
  // the record itself with every key the host put in it.
  void printersAreAListModel() {
    PrinterListModel* model = provider_->printers();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QVariantMap record{{"name", "Label"},
                             {"isDefault", true},
                             {"paperWidth", 62},
                             {"location", "Dock 4"},
                             {"stateReasons", QVariantList{"none"}},
                             {"extra", QVariantMap{{"nested", 1}}}};
    host_->setPrinters({record, QVariantMap{{"isDefault", "yes"}}});
    QSignalSpy count(model, &PrinterListModel::countChanged);
    fetch();
    QCOMPARE(model->count(), 2);
    QCOMPARE(count.count(), 1);

    const QHash<int, QByteArray> roles = model->roleNames();
    const auto role = [&](const QByteArray& name) { return roles.key(name, -1); };
    const QModelIndex first = model->index(0);
    const QVariantMap got = model->data(first, role("record")).toMap();
    QCOMPARE(got.keys(), record.keys());
    QCOMPARE(got.value("location").toString(), QStringLiteral("Dock 4"));
    QCOMPARE(got.value("stateReasons").toList().first().toString(), QStringLiteral("none"));
    QCOMPARE(got.value("extra").toMap().value("nested").toLongLong(), 1);
    QCOMPARE(model->data(first, role("name")).toString(), QStringLiteral("Label"));
    QCOMPARE(model->data(first, role("isDefault")).toBool(), true);
    QCOMPARE(model->data(first, role("paperWidth")).toLongLong(), 62);
    QVERIFY(!model->data(first, role("paperHeight")).isValid());
    QCOMPARE(model->get(0), got);

    // A record without a name, and an "isDefault" that is no boolean.
    const QModelIndex second = model->index(1);
    QVERIFY(model->data(second, role("name")).isNull());
    QCOMPARE(model->data(second, role("isDefault")).toBool(), false);
    QCOMPARE(model->get(2), QVariantMap{});
  }

  void initServerStoresTheStartResult() {
    QObject root;
    QSignalSpy changes(provider_.get(), &AppProvider::changed);
    QSignalSpy status(provider_.get(), &AppProvider::serverStatusChanged);
    provider_->setPort(0);
    provider_->initServer(&root);
    QTRY_COMPARE(changes.count(), 2);
    QCOMPARE(status.count(), 1);
    QVERIFY(provider_->isServerRunning());
    QVERIFY(provider_->serverStatus().startsWith("Tovra SaaS Engine running on port "));

    // A restart whose bind fails after a successful start.
    TakenPort taken;
    provider_->setPort(taken.port());
    provider_->initServer(&root);
    QTRY_COMPARE(changes.count(), 4);
    QCOMPARE(provider_->isServerRunning(), false);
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
