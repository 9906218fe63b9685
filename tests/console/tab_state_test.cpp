// The playground and Settings tabs' state as QML sees it, against a scripted printing host, a
// local image server and the real print service: one signal per property, the values as Qt
// types, messages as snackbars with their tones, and results across the engine link. What the
// tabs' state itself does is tested in tests/engine/operator.
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "console/app_provider.hpp"
#include "console/engine_link.hpp"
#include "console/playground_state.hpp"
#include "console/settings_state.hpp"
#include "console/snackbars.hpp"
#include "qt_test_main.hpp"
#include "support/download_server.hpp"
#include "support/fake_printing_host.hpp"
#include "support/ports.hpp"
#include "support/printable_images.hpp"
#include "test_host.hpp"

using tovra::console::AppProvider;
using tovra::console::EngineLink;
using tovra::console::PlaygroundState;
using tovra::console::SettingsState;
using tovra::console::Snackbars;
using tovra::testing::DownloadServer;
using tovra::testing::InstalledChannel;
using tovra::testing::ServedAnswer;
using tovra::testing::TestHost;

namespace {

// One snackbar as the state signalled it. The defaulted comparison covers text and tone, so a test
// can compare a whole list and thereby check the count and order too. The tone stays an int, as
// the signal carries it.
struct Message {
  QString text;
  int tone = 0;
  bool operator==(const Message&) const = default;
};

// The snackbars a tab state asks for, in order.
template <class State>
std::shared_ptr<QList<Message>> recordSnackbars(State& state) {
  // The connected lambda holds its own share of the list, so the list outlives whichever of the
  // caller and the state goes first.
  auto messages = std::make_shared<QList<Message>>();
  QObject::connect(&state, &State::snackbar, [messages](const QString& text, int tone) {
    messages->push_back({text, tone});
  });
  return messages;
}

// Builds a paper size record as a host would report it. A null argument leaves its key out instead
// of storing a null value: size("Roll", 80, kNone) has a name and a width but no height key.
QVariantMap size(const QVariant& name, const QVariant& width, const QVariant& height) {
  QVariantMap record;
  if (!name.isNull()) record.insert("name", name);
  if (!width.isNull()) record.insert("width", width);
  if (!height.isNull()) record.insert("height", height);
  return record;
}

// The invalid variant serves twice: as the argument that makes size() leave a key out, and as the
// expected value of a selection not made yet.
const QVariant kNone;

// Shared by both test classes: a scripted host behind the app state.
class TabFixture {
 protected:
  std::shared_ptr<TestHost> host_;
  std::unique_ptr<InstalledChannel> installed_;
  std::unique_ptr<EngineLink> link_;
  std::unique_ptr<AppProvider> provider_;

  void setUpHost() {
    // The scripted host is installed as the channel before the link and the app state are built,
    // and the app state comes last because it is constructed from the link.
    host_ = std::make_shared<TestHost>();
    installed_ = std::make_unique<InstalledChannel>(host_);
    link_ = std::make_unique<EngineLink>();
    provider_ = std::make_unique<AppProvider>(*link_);
  }

  void tearDownHost() {
    // Reverse of the order in setUpHost: the app state goes before the link it was built from, and
    // the host pointer is given up last.
    provider_.reset();
    link_.reset();
    installed_.reset();
    host_.reset();
  }

  // Replaces the host's whole printer list and has the app state load it, returning once the
  // completion callback has run. An empty list therefore clears printers loaded earlier, which
  // testPrintChecks relies on.
  void fetchPrinters(const QVariantList& records) {
    host_->setPrinters(records);
    bool ended = false;
    provider_->fetchPrinters([&] { ended = true; });
    QTRY_VERIFY(ended);
  }
};

// Every change signal of a PlaygroundState, counted by the name of its property.
class PlaygroundSignals {
 public:
  explicit PlaygroundSignals(PlaygroundState& state) {
    const QMetaObject* meta = state.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
      const QMetaProperty property = meta->property(i);
      spies_.emplace(property.name(),
                     std::make_unique<QSignalSpy>(&state, property.notifySignal()));
    }
  }

  // The properties whose signal came, each with how often.
  QMap<QString, int> counts() const {
    QMap<QString, int> counts;
    for (const auto& [name, spy] : spies_)
      if (spy->count() > 0) counts.insert(name, int(spy->count()));
    return counts;
  }

  void clear() {
    for (auto& [name, spy] : spies_)
      spy->clear();
  }

 private:
  std::map<QString, std::unique_ptr<QSignalSpy>> spies_;
};

}  // namespace

Q_DECLARE_METATYPE(Message)

class PlaygroundStateTest : public QObject, TabFixture {
  Q_OBJECT

  std::unique_ptr<PlaygroundState> state_;

  // Chooses the printer at `index` and waits until its sizes have been applied.
  void choose(int index) {
    // The sizes arrive later through the event loop, so the wait lets it run until the loading
    // flag drops. Tests that hold the host's answers back call choosePrinter directly, since this
    // wait could not end there.
    state_->choosePrinter(index);
    QTRY_VERIFY(!state_->isLoadingSizes());
  }

 private Q_SLOTS:
  // Qt Test calls this before each data row as well as each plain test, so request lists, recorded
  // prints and field texts start fresh for every row.
  void init() {
    setUpHost();
    state_ = std::make_unique<PlaygroundState>(*provider_);
  }

  void cleanup() {
    // The tab state is built on the app state and has to go before it. discardedTabShowsNothing
    // has already emptied the pointer, and resetting it again does nothing.
    state_.reset();
    tearDownHost();
  }

  void startsWithInitialValues() {
    QCOMPARE(state_->selectedPrinter(), kNone);
    QCOMPARE(state_->paperSizes(), QVariantList{});
    QCOMPARE(state_->selectedPaper(), kNone);
    QCOMPARE(state_->widthMm(), 101.6);
    QCOMPARE(state_->heightMm(), 152.4);
    QCOMPARE(state_->widthText(), QStringLiteral("101.6"));
    QCOMPARE(state_->heightText(), QStringLiteral("152.4"));
    QCOMPARE(state_->imageUrlText(), PlaygroundState::kSampleImageUrl);
    QVERIFY(state_->imageUrlText().startsWith("https://"));
    QCOMPARE(state_->previewUrl(), PlaygroundState::kSampleImageUrl);
    QCOMPARE(state_->copies(), 1);
    QCOMPARE(state_->isLoadingSizes(), false);
    QCOMPARE(state_->isTestPrinting(), false);
    QCOMPARE(state_->caption(), QStringLiteral("Paper \u2022 101.6mm x 152.4mm"));
    QCOMPARE(state_->paperLabels(), QStringList{"Custom"});
    QCOMPARE(state_->printerLabels(), QStringList{});
    QCOMPARE(state_->printerText(), QStringLiteral("Select a printer"));
    QCOMPARE(state_->paperText(), QStringLiteral("Select paper size"));
  }

  // Each keystroke in Width redraws what depends on the width; the dropdowns' models and the
  // printer labels are left alone.
  void typingInWidthLeavesTheDropdownsAlone() {
    fetchPrinters({QVariantMap{{"name", "Labels"}}});
    host_->setPaperSizes("Labels", {size("A4", 210, 297), size("Letter", 215.9, 279.4)});
    choose(0);
    PlaygroundSignals seen(*state_);
    state_->editWidth("2");
    QCOMPARE(seen.counts(), (QMap<QString, int>{{"widthText", 1},
                                                {"widthMm", 1},
                                                {"selectedPaper", 1},
                                                {"paperText", 1},
                                                {"caption", 1},
                                                {"previewRatio", 1}}));
    seen.clear();
    state_->editWidth("20");
    state_->editWidth("20x");
    QCOMPARE(seen.counts(),
             (QMap<QString, int>{
                 {"widthText", 2}, {"widthMm", 1}, {"caption", 1}, {"previewRatio", 1}}));
    QCOMPARE(state_->caption(), QStringLiteral("Custom \u2022 20.0mm x 297.0mm"));

    // The printer list changes the printer labels only.
    seen.clear();
    fetchPrinters({QVariantMap{{"name", "Labels"}}, QVariantMap{{"name", "Office"}}});
    QCOMPARE(seen.counts(), (QMap<QString, int>{{"printerLabels", 1}}));
    QCOMPARE(state_->printerLabels(), (QStringList{"Labels", "Office"}));
  }

  // Values as QML sees them, and sizes as QML hands them over.
  void valuesAreQtTypes() {
    fetchPrinters({QVariantMap{{"name", "Labels"}}});
    host_->setPaperSizes("Labels", {size("A4", 210, 297), size(kNone, 50, 50)});
    choose(0);
    QCOMPARE(state_->selectedPrinter(), QVariant("Labels"));
    QCOMPARE(state_->selectedPaper(), QVariant("A4"));
    const QVariantList sizes = state_->paperSizes();
    QCOMPARE(sizes.size(), 2);
    QCOMPARE(sizes[0].toMap().value("width").toLongLong(), 210);
    QCOMPARE(state_->paperLabels(), (QStringList{"A4", "Paper", "Custom"}));

    state_->selectPaperSize(size("Roll", 62.5, qlonglong(100)));
    QCOMPARE(state_->caption(), QStringLiteral("Roll \u2022 62.5mm x 100.0mm"));
    QCOMPARE(state_->widthText(), QStringLiteral("62.5"));
    state_->choosePaper("Custom");
    QCOMPARE(state_->selectedPaper(), QVariant("Custom"));
  }

  // The caption is built from its parts: a paper name that holds what looks like a placeholder
  // is shown as it is.
  void captionShowsThePaperNameLiterally() {
    state_->selectPaperSize(size("Label %1 %2", 50, 30));
    QCOMPARE(state_->caption(), QStringLiteral("Label %1 %2 \u2022 50.0mm x 30.0mm"));
  }

  // The preview takes the Image URL at the next redraw, not at the keystroke.
  void thePreviewFollowsAtTheNextRedraw() {
    QSignalSpy text(state_.get(), &PlaygroundState::imageUrlTextChanged);
    QSignalSpy preview(state_.get(), &PlaygroundState::previewUrlChanged);
    state_->setImageUrlText(" file:///label.png ");
    QCOMPARE(text.count(), 1);
    QCOMPARE(preview.count(), 0);
    state_->setCopies(2);
    QCOMPARE(preview.count(), 1);
    QCOMPARE(state_->previewUrl(), QStringLiteral("file:///label.png"));
  }

  // Messages reach the snackbars with their tones: the checks' in the default colours, a print's
  // result green or red, across the engine link.
  void testPrintMessages_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("tone");
    QTest::newRow("started") << "/label.png"
                             << QVariantMap{{"status", "success"}, {"message", "Job 7"}}
                             << "Test Print started: Job 7" << int(Snackbars::Success);
    QTest::newRow("download answered 404")
        << "/missing.png" << QVariantMap{} << "Test Print failed: Failed to download image: 404"
        << int(Snackbars::Error);
  }

  void testPrintMessages() {
    QFETCH(QString, path);
    QFETCH(QVariantMap, answer);
    QFETCH(QString, message);
    QFETCH(int, tone);
    DownloadServer images(tovra::testing::labelRoute(tovra::testing::makeImage("png")));
    auto messages = recordSnackbars(*state_);
    fetchPrinters({QVariantMap{{"name", "Labels"}}});
    state_->testPrint();
    QCOMPARE(*messages, (QList<Message>{{"Select a printer first.", int(Snackbars::Default)}}));

    choose(0);
    state_->setCopies(3);
    state_->setImageUrlText(QString::fromStdString(images.url(path.toStdString())));
    host_->answerPrint(answer);
    QSignalSpy printing(state_.get(), &PlaygroundState::isTestPrintingChanged);
    state_->testPrint();
    QVERIFY(state_->isTestPrinting());
    QTRY_COMPARE(messages->size(), 2);
    QCOMPARE(messages->last(), (Message{message, tone}));
    QVERIFY(!state_->isTestPrinting());
    QCOMPARE(printing.count(), 2);
    if (path == "/label.png") {
      const QVariantMap print = host_->prints().value(0).toMap();
      QCOMPARE(print.value("printerName").toString(), QStringLiteral("Labels"));
      QCOMPARE(print.value("copies").toLongLong(), 3);
    }
  }

  // A tab that is gone changes and shows nothing more when its load or print ends.
  void discardedTabShowsNothing() {
    fetchPrinters({QVariantMap{{"name", "Labels"}}});
    choose(0);
    const auto png = tovra::testing::makeImage("png");
    DownloadServer images([&](std::string_view) {
      ServedAnswer answer;
      answer.body = std::string(png.begin(), png.end());
      return answer;
    });
    state_->setImageUrlText(QString::fromStdString(images.url("/a.png")));
    int signals = 0;
    connect(state_.get(), &PlaygroundState::isLoadingSizesChanged, this, [&] { ++signals; });
    connect(state_.get(), &PlaygroundState::isTestPrintingChanged, this, [&] { ++signals; });
    connect(state_.get(), &PlaygroundState::snackbar, this, [&] { ++signals; });
    host_->setHoldingPaperSizes(true);
    state_->choosePrinter(0);
    state_->testPrint();
    const int before = signals;
    QCOMPARE(before, 2);
    state_.reset();

    QTRY_COMPARE(host_->heldCalls(), 1);
    host_->release(0, {size("A4", 210, 297)});
    QTRY_COMPARE(host_->prints().size(), 1);
    QTest::qWait(200);
    QCOMPARE(signals, before);
  }
};

class SettingsStateTest : public QObject, TabFixture {
  Q_OBJECT

 private Q_SLOTS:
  void init() { setUpHost(); }
  void cleanup() { tearDownHost(); }

  void fieldIsFilledOnceFromThePort() {
    provider_->setPort(5000);
    SettingsState state(*provider_);
    QCOMPARE(state.portText(), QStringLiteral("5000"));
    provider_->setPort(6000);
    QCOMPARE(state.portText(), QStringLiteral("5000"));
    QSignalSpy text(&state, &SettingsState::portTextChanged);
    state.setPortText("7000");
    state.setPortText("7000");
    QCOMPARE(text.count(), 1);
  }

  // Apply Changes: a refused text gives the red snackbar and changes nothing; an accepted one
  // the default-coloured one, and the restart's result is stored for the root view.
  void applyChanges() {
    QObject root;
    SettingsState state(*provider_);
    state.setRoot(&root);
    auto messages = recordSnackbars(state);
    QSignalSpy changes(provider_.get(), &AppProvider::changed);

    state.setPortText("8080.0");
    state.applyChanges();
    QCOMPARE(*messages,
             (QList<Message>{{"Please enter a valid port (1025-65534)", int(Snackbars::Error)}}));
    QCOMPARE(provider_->port(), 4545);
    QCOMPARE(state.portText(), QStringLiteral("8080.0"));

    const int port = tovra::testing::closedPort();
    state.setPortText(QString(" 0x%1 ").arg(port, 0, 16));
    state.applyChanges();
    QCOMPARE(messages->last(), (Message{QStringLiteral("Restarting server on port %1...").arg(port),
                                        int(Snackbars::Default)}));
    QCOMPARE(provider_->port(), port);
    QCOMPARE(changes.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(provider_->serverStatus(),
                              QStringLiteral("Tovra SaaS Engine running on port %1").arg(port),
                              10000);
    QVERIFY(provider_->isServerRunning());
  }

  // A restart whose root view has gone by the time its result arrives stores nothing.
  void restartForAGoneRootIsDropped() {
    SettingsState state(*provider_);
    auto root = std::make_unique<QObject>();
    state.setRoot(root.get());
    state.setPortText(QString::number(tovra::testing::closedPort()));
    QSignalSpy changes(provider_.get(), &AppProvider::changed);
    state.applyChanges();
    QCOMPARE(changes.count(), 1);
    root.reset();
    QCOMPARE(state.root(), nullptr);
    QTest::qWait(500);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(provider_->serverStatus(), QStringLiteral("Initializing..."));
  }
};

// Registers the class under its own name before main starts; that name is the argument which
// selects it on the command line.
TOVRA_QT_TEST(PlaygroundStateTest);
TOVRA_QT_TEST(SettingsStateTest);

#include "tab_state_test.moc"
