// The state of the playground and Settings tabs against a scripted printing host, a local image
// server and the real print service.
#include <QSignalSpy>
#include <QtTest>
#include <boost/asio/ip/tcp.hpp>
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

using tovra::testing::DownloadServer;
using tovra::testing::InstalledChannel;
using tovra::testing::ServedAnswer;
using tovra::testing::TestHost;
using tovra::ui::AppProvider;
using tovra::ui::EngineLink;
using tovra::ui::PlaygroundState;
using tovra::ui::SettingsState;
using tovra::ui::Snackbars;

namespace {

struct Message {
  QString text;
  int tone = 0;
  bool operator==(const Message&) const = default;
};

// The snackbars a tab state asks for, in order.
template <class State>
std::shared_ptr<QList<Message>> recordSnackbars(State& state) {
  auto messages = std::make_shared<QList<Message>>();
  QObject::connect(&state, &State::snackbar, [messages](const QString& text, int tone) {
    messages->push_back({text, tone});
  });
  return messages;
}

QVariantMap size(const QVariant& name, const QVariant& width, const QVariant& height) {
  QVariantMap record;
  if (!name.isNull()) record.insert("name", name);
  if (!width.isNull()) record.insert("width", width);
  if (!height.isNull()) record.insert("height", height);
  return record;
}

const QVariant kNone;

// Shared by both test classes: a scripted host behind the app state.
class TabFixture {
 protected:
  std::shared_ptr<TestHost> host_;
  std::unique_ptr<InstalledChannel> installed_;
  std::unique_ptr<EngineLink> link_;
  std::unique_ptr<AppProvider> provider_;

  void setUpHost() {
    host_ = std::make_shared<TestHost>();
    installed_ = std::make_unique<InstalledChannel>(host_);
    link_ = std::make_unique<EngineLink>();
    provider_ = std::make_unique<AppProvider>(*link_);
  }

  void tearDownHost() {
    provider_.reset();
    link_.reset();
    installed_.reset();
    host_.reset();
  }

  void fetchPrinters(const QVariantList& records) {
    host_->setPrinters(records);
    bool ended = false;
    provider_->fetchPrinters([&] { ended = true; });
    QTRY_VERIFY(ended);
  }
};

}  // namespace

Q_DECLARE_METATYPE(Message)

class PlaygroundStateTest : public QObject, TabFixture {
  Q_OBJECT

  std::unique_ptr<PlaygroundState> state_;

  // Chooses the printer at `index` and waits until its sizes have been applied.
  void choose(int index) {
    state_->choosePrinter(index);
    QTRY_VERIFY(!state_->isLoadingSizes());
  }

 private Q_SLOTS:
  void init() {
    setUpHost();
    state_ = std::make_unique<PlaygroundState>(*provider_);
  }

  void cleanup() {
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
    QVERIFY(state_->imageUrlText().startsWith("https://"));
    QCOMPARE(state_->copies(), 1);
    QCOMPARE(state_->isLoadingSizes(), false);
    QCOMPARE(state_->isTestPrinting(), false);
    QCOMPARE(state_->caption(), QStringLiteral("Paper \u2022 101.6mm x 152.4mm"));
    QCOMPARE(state_->paperLabels(), QStringList{"Custom"});
    QCOMPARE(state_->printerText(), QStringLiteral("Select a printer"));
    QCOMPARE(state_->paperText(), QStringLiteral("Select paper size"));
  }

  // The Width field's text as the operator types it: the choice becomes "Custom" and the number
  // changes only when the text reads as one.
  void widthText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::newRow("whole") << "80" << 80.0;
    QTest::newRow("blanks around") << "  80\t" << 80.0;
    QTest::newRow("plus") << "+80.5" << 80.5;
    QTest::newRow("minus") << "-3" << -3.0;
    QTest::newRow("point first") << ".5" << 0.5;
    QTest::newRow("point last") << "5." << 5.0;
    QTest::newRow("exponent") << "2.5e1" << 25.0;
    QTest::newRow("signed exponent") << "1E-1" << 0.1;
    QTest::newRow("exponent plus") << "1e+2" << 100.0;
    QTest::newRow("underflow") << "1e-400" << 0.0;
    QTest::newRow("letters") << "abc" << 101.6;
    QTest::newRow("empty") << "" << 101.6;
    QTest::newRow("blanks only") << "   " << 101.6;
    QTest::newRow("unit") << "80mm" << 101.6;
    QTest::newRow("comma") << "80,5" << 101.6;
    QTest::newRow("two points") << "1.2.3" << 101.6;
    QTest::newRow("bare exponent") << "1e" << 101.6;
    QTest::newRow("exponent alone") << "e5" << 101.6;
    QTest::newRow("sign alone") << "-" << 101.6;
    QTest::newRow("point alone") << "." << 101.6;
    QTest::newRow("blank inside") << "8 0" << 101.6;
    QTest::newRow("hexadecimal") << "0x50" << 101.6;
    QTest::newRow("infinity") << "Infinity" << 101.6;
    QTest::newRow("inf") << "inf" << 101.6;
    QTest::newRow("not a number") << "NaN" << 101.6;
    QTest::newRow("overflow") << "1e400" << 101.6;
  }

  void widthText() {
    QFETCH(QString, text);
    QFETCH(double, width);
    QSignalSpy changes(state_.get(), &PlaygroundState::changed);
    state_->editWidth(text);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(state_->widthText(), text);
    QCOMPARE(state_->widthMm(), width);
    QCOMPARE(state_->heightMm(), 152.4);
    QCOMPARE(state_->selectedPaper(), QVariant("Custom"));
    QCOMPARE(state_->caption(),
             QStringLiteral("Custom \u2022 %1mm x 152.4mm").arg(width, 0, 'f', 1));
  }

  // Both fields are read on each edit, not only the edited one.
  void editReadsBothFields() {
    state_->editWidth("abc");
    state_->editHeight("90");
    state_->editWidth("70");
    QCOMPARE(state_->widthMm(), 70.0);
    QCOMPARE(state_->heightMm(), 90.0);
  }

  // A selected size's numbers written into the fields.
  void writtenTexts_data() {
    QTest::addColumn<QVariant>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole real") << QVariant(210.0) << "210.0";
    QTest::newRow("integer") << QVariant(qlonglong(297)) << "297.0";
    QTest::newRow("fraction") << QVariant(101.6) << "101.6";
    QTest::newRow("shortest") << QVariant(215.9) << "215.9";
    QTest::newRow("tenth") << QVariant(0.1) << "0.1";
    QTest::newRow("zero") << QVariant(0.0) << "0.0";
    QTest::newRow("negative") << QVariant(-2.0) << "-2.0";
    QTest::newRow("large") << QVariant(1e21) << "1e+21";
  }

  void writtenTexts() {
    QFETCH(QVariant, width);
    QFETCH(QString, text);
    state_->selectPaperSize(size("Roll", width, 100));
    QCOMPARE(state_->widthText(), text);
    QCOMPARE(state_->heightText(), QStringLiteral("100.0"));
    QCOMPARE(state_->selectedPaper(), QVariant("Roll"));
    // The written text reads back as the same number.
    state_->editWidth(state_->widthText());
    QCOMPARE(state_->widthMm(), width.toDouble());
  }

  // The caption is built from its parts: a paper name that holds what looks like a placeholder
  // is shown as it is.
  void captionShowsThePaperNameLiterally() {
    state_->selectPaperSize(size("Label %1 %2", 50, 30));
    QCOMPARE(state_->caption(), QStringLiteral("Label %1 %2 \u2022 50.0mm x 30.0mm"));
  }

  // What choosing a printer selects, for the sizes its host reports. The Width field holds 90 and
  // the Height field 120 beforehand.
  void paperSelection_data() {
    QTest::addColumn<QVariantList>("sizes");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QVariant>("paper");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("widthText");
    const QVariantList a4AndLetter{size("A4", 210, 297), size("Letter", 215.9, 279.4)};
    QTest::newRow("first size selected") << a4AndLetter << QStringList{"A4", "Letter", "Custom"}
                                         << QVariant("A4") << 210.0 << 297.0 << "210.0";
    QTest::newRow("no sizes") << QVariantList{} << QStringList{"Custom"} << QVariant("Custom")
                              << 90.0 << 120.0 << "90";
    QTest::newRow("first without height")
        << QVariantList{size("Roll", 80, kNone), size("A4", 210, 297)}
        << QStringList{"Roll", "A4", "Custom"} << QVariant("Custom") << 90.0 << 120.0 << "90";
    QTest::newRow("first without name")
        << QVariantList{size(kNone, 80, 100)} << QStringList{"Paper", "Custom"}
        << QVariant("Custom") << 90.0 << 120.0 << "90";
    QTest::newRow("width that is text")
        << QVariantList{size("Odd", "80", 100)} << QStringList{"Odd", "Custom"}
        << QVariant("Custom") << 90.0 << 120.0 << "90";
    QTest::newRow("height not finite")
        << QVariantList{size("Odd", 80, qInf())} << QStringList{"Odd", "Custom"}
        << QVariant("Custom") << 90.0 << 120.0 << "90";
  }

  void paperSelection() {
    QFETCH(QVariantList, sizes);
    QFETCH(QStringList, labels);
    QFETCH(QVariant, paper);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QString, widthText);
    fetchPrinters({QVariantMap{{"name", "Labels"}}});
    host_->setPaperSizes("Labels", sizes);
    state_->editWidth("90");
    state_->editHeight("120");
    choose(0);
    QCOMPARE(host_->paperSizeRequests(), QStringList{"Labels"});
    QCOMPARE(state_->selectedPrinter(), QVariant("Labels"));
    QCOMPARE(state_->paperLabels(), labels);
    QCOMPARE(state_->selectedPaper(), paper);
    QCOMPARE(state_->widthMm(), width);
    QCOMPARE(state_->heightMm(), height);
    QCOMPARE(state_->widthText(), widthText);
  }

  // A host error, or a failure the bridge lets through, leaves the custom size.
  void paperSizeFailures_data() {
    QTest::addColumn<int>("failure");
    QTest::newRow("host error") << int(TestHost::HostError);
    QTest::newRow("no handler") << int(TestHost::NoHandler);
    QTest::newRow("wrong shape") << int(TestHost::WrongShape);
  }

  void paperSizeFailures() {
    QFETCH(int, failure);
    fetchPrinters({QVariantMap{{"name", "Labels"}}});
    host_->failPaperSizes(TestHost::Failure(failure));
    choose(0);
    QCOMPARE(state_->paperLabels(), QStringList{"Custom"});
    QCOMPARE(state_->selectedPaper(), QVariant("Custom"));
    QCOMPARE(state_->widthMm(), 101.6);
  }

  void choosingFromTheDropdowns() {
    fetchPrinters({QVariantMap{{"name", "Labels"}}, QVariantMap{{"location", "Hall"}}});
    QCOMPARE(state_->printerLabels(), (QStringList{"Labels", "Unknown"}));
    host_->setPaperSizes("Labels",
                         {size("A4", 210, 297), size(kNone, 50, 50), size("Letter", 215.9, 279.4)});

    // A record without a name: nothing happens.
    QSignalSpy changes(state_.get(), &PlaygroundState::changed);
    state_->choosePrinter(1);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(state_->selectedPrinter(), kNone);
    QCOMPARE(host_->paperSizeRequests(), QStringList{});

    choose(0);
    QCOMPARE(state_->printerText(), QStringLiteral("Labels"));
    QCOMPARE(state_->paperLabels(), (QStringList{"A4", "Paper", "Letter", "Custom"}));
    state_->choosePaper("Letter");
    QCOMPARE(state_->paperText(), QStringLiteral("Letter"));
    QCOMPARE(state_->caption(), QStringLiteral("Letter \u2022 215.9mm x 279.4mm"));
    QCOMPARE(state_->heightText(), QStringLiteral("279.4"));
    // The entry of the nameless size finds no record by its label.
    state_->choosePaper("Paper");
    QCOMPARE(state_->paperText(), QStringLiteral("Letter"));
    // "Custom" takes the fields, which still hold Letter's numbers.
    state_->editWidth("100");
    state_->choosePaper("Letter");
    state_->choosePaper("Custom");
    QCOMPARE(state_->caption(), QStringLiteral("Custom \u2022 215.9mm x 279.4mm"));

    // Choosing the same printer again loads its sizes afresh.
    choose(0);
    QCOMPARE(host_->paperSizeRequests(), (QStringList{"Labels", "Labels"}));
    QCOMPARE(state_->paperText(), QStringLiteral("A4"));

    // The app state's notifications reach the tab.
    QSignalSpy redraws(state_.get(), &PlaygroundState::changed);
    provider_->setServerInfo("x", true);
    QCOMPARE(redraws.count(), 1);
  }

  // The sizes of a printer that is no longer the chosen one never apply, whichever answer comes
  // first.
  void lateAnswerDropped_data() {
    QTest::addColumn<bool>("laterFirst");
    QTest::newRow("earlier answer last") << true;
    QTest::newRow("earlier answer first") << false;
  }

  void lateAnswerDropped() {
    QFETCH(bool, laterFirst);
    fetchPrinters({QVariantMap{{"name", "Office"}}, QVariantMap{{"name", "Labels"}}});
    host_->setHoldingPaperSizes(true);
    state_->choosePrinter(0);
    state_->choosePrinter(1);
    QTRY_COMPARE(host_->heldCalls(), 2);
    const QVariantList officeSizes{size("A4", 210, 297)};
    const QVariantList labelSizes{size("4x6", 101.6, 152.4)};
    if (laterFirst) {
      host_->release(1, labelSizes);
      QTRY_VERIFY(!state_->isLoadingSizes());
      host_->release(0, officeSizes);
    } else {
      host_->release(0, officeSizes);
      QTest::qWait(100);
      QVERIFY(state_->isLoadingSizes());
      QCOMPARE(state_->selectedPaper(), kNone);
      host_->release(0, labelSizes);
    }
    QTRY_VERIFY(!state_->isLoadingSizes());
    QTest::qWait(100);
    QCOMPARE(state_->selectedPrinter(), QVariant("Labels"));
    QCOMPARE(state_->paperLabels(), (QStringList{"4x6", "Custom"}));
    QCOMPARE(state_->selectedPaper(), QVariant("4x6"));
  }

  // The checks of Test Print, in their order; none of them shows progress or prints.
  void testPrintChecks_data() {
    QTest::addColumn<bool>("printers");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<bool>("emptiedSince");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");
    QTest::newRow("no printers") << false << false << false << "http://x/a.png"
                                 << "No printers connected.";
    QTest::newRow("no printers, blank URL") << false << false << false << "  "
                                            << "No printers connected.";
    QTest::newRow("list emptied after choosing") << true << true << true << "http://x/a.png"
                                                 << "No printers connected.";
    QTest::newRow("none chosen") << true << false << false << ""
                                 << "Select a printer first.";
    QTest::newRow("blank URL") << true << true << false << " \t "
                               << "Enter an image URL to preview/print.";
  }

  void testPrintChecks() {
    QFETCH(bool, printers);
    QFETCH(bool, chosen);
    QFETCH(bool, emptiedSince);
    QFETCH(QString, url);
    QFETCH(QString, message);
    if (printers) fetchPrinters({QVariantMap{{"name", "Labels"}}});
    if (chosen) choose(0);
    if (emptiedSince) fetchPrinters({});
    state_->setImageUrlText(url);
    auto messages = recordSnackbars(*state_);
    bool progress = false;
    connect(state_.get(), &PlaygroundState::changed, this,
            [&] { progress = progress || state_->isTestPrinting(); });
    state_->testPrint();
    QTest::qWait(100);
    QCOMPARE(*messages, (QList<Message>{Message{message, Snackbars::Default}}));
    QVERIFY(!progress);
    QCOMPARE(host_->prints(), QVariantList{});
  }

  // Test Print through the real download-and-print with a local image server; the host answers
  // the print with `answer`.
  void testPrintResults_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("tone");
    QTest::newRow("started") << "/label.png"
                             << QVariantMap{{"status", "success"}, {"message", "Job 7"}}
                             << "Test Print started: Job 7" << int(Snackbars::Success);
    QTest::newRow("no message") << "/label.png" << QVariantMap{{"status", "success"}}
                                << "Test Print started: Print job submitted."
                                << int(Snackbars::Success);
    QTest::newRow("no status") << "/label.png" << QVariantMap{}
                               << "Test Print started: Print job submitted."
                               << int(Snackbars::Success);
    QTest::newRow("other status") << "/label.png"
                                  << QVariantMap{{"status", "queued"}, {"message", 12}}
                                  << "Test Print started: 12" << int(Snackbars::Success);
    QTest::newRow("host says error")
        << "/label.png" << QVariantMap{{"status", "error"}, {"message", "Printer jammed"}}
        << "Test Print failed: Printer jammed" << int(Snackbars::Error);
    QTest::newRow("download answered 404")
        << "/missing.png" << QVariantMap{} << "Test Print failed: Failed to download image: 404"
        << int(Snackbars::Error);
  }

  void testPrintResults() {
    QFETCH(QString, path);
    QFETCH(QVariantMap, answer);
    QFETCH(QString, message);
    QFETCH(int, tone);
    const auto png = tovra::testing::makeImage("png");
    DownloadServer images([&](std::string_view target) {
      ServedAnswer answer;
      if (target == "/label.png") {
        answer.headers = {{"content-type", "image/png"}};
        answer.body = std::string(png.begin(), png.end());
      } else {
        answer.status = 404;
        answer.body = "missing";
      }
      return answer;
    });
    fetchPrinters({QVariantMap{{"name", "Labels"}}});
    choose(0);
    state_->setCopies(3);
    state_->setImageUrlText("  " + QString::fromStdString(images.url(path.toStdString())) + " ");
    host_->answerPrint(answer);
    auto messages = recordSnackbars(*state_);

    state_->testPrint();
    QVERIFY(state_->isTestPrinting());
    QTRY_COMPARE(messages->size(), 1);
    QCOMPARE(messages->first(), (Message{message, tone}));
    QVERIFY(!state_->isTestPrinting());
    if (path == "/label.png") {
      const QVariantMap print = host_->prints().value(0).toMap();
      QCOMPARE(print.value("printerName").toString(), QStringLiteral("Labels"));
      QCOMPARE(print.value("copies").toLongLong(), 3);
      QCOMPARE(print.value("width").toDouble(), 101.6);
      QCOMPARE(print.value("height").toDouble(), 152.4);
      QCOMPARE(print.value("bytes").toLongLong(), qlonglong(png.size()));
    }
  }

  // Several prints may run at once, each with its own result.
  void printsOverlap() {
    fetchPrinters({QVariantMap{{"name", "Labels"}}});
    choose(0);
    state_->setImageUrlText("http://127.0.0.1:" + QString::number(tovra::testing::closedPort()) +
                            "/a.png");
    auto messages = recordSnackbars(*state_);
    state_->testPrint();
    state_->testPrint();
    QTRY_COMPARE(messages->size(), 2);
    for (const Message& message : *messages) {
      QVERIFY2(message.text.startsWith("Test Print failed: "), qPrintable(message.text));
      QCOMPARE(message.tone, int(Snackbars::Error));
    }
    QVERIFY(!state_->isTestPrinting());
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
    connect(state_.get(), &PlaygroundState::changed, this, [&] { ++signals; });
    connect(state_.get(), &PlaygroundState::snackbar, this, [&] { ++signals; });
    host_->setHoldingPaperSizes(true);
    state_->choosePrinter(0);
    state_->testPrint();
    const int before = signals;
    QCOMPARE(before, 3);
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

  QObject root_;

  // Waits until the status text says the service listens on `port` (or failed to).
  void waitForStatusNaming(int port) {
    QTRY_VERIFY_WITH_TIMEOUT(provider_->serverStatus().contains(QString::number(port)), 10000);
  }

 private Q_SLOTS:
  void init() { setUpHost(); }
  void cleanup() { tearDownHost(); }

  void fieldIsFilledOnceFromThePort() {
    provider_->setPort(5000);
    SettingsState state(*provider_);
    QCOMPARE(state.portText(), QStringLiteral("5000"));
    provider_->setPort(6000);
    QCOMPARE(state.portText(), QStringLiteral("5000"));
  }

  // Apply Changes for each text of the port field: accepted texts store the port at once, restart
  // the service and say so; refused ones change nothing. The field keeps what was typed.
  void applyChanges_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");  // 0: refused
    QTest::newRow("8080") << "8080" << 8080;
    QTest::newRow("lowest") << "1025" << 1025;
    QTest::newRow("highest") << "65534" << 65534;
    QTest::newRow("blanks around") << " 8080\t " << 8080;
    QTest::newRow("plus") << "+8080" << 8080;
    QTest::newRow("leading zero") << "08080" << 8080;
    QTest::newRow("hexadecimal") << "0x1F90" << 8080;
    QTest::newRow("hexadecimal lower case") << "0x1f90" << 8080;
    QTest::newRow("1024") << "1024" << 0;
    QTest::newRow("65535") << "65535" << 0;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("-1") << "-1" << 0;
    QTest::newRow("80") << "80" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("blanks") << "   " << 0;
    QTest::newRow("abc") << "abc" << 0;
    QTest::newRow("80a") << "80a" << 0;
    QTest::newRow("8080.0") << "8080.0" << 0;
    QTest::newRow("1e4") << "1e4" << 0;
    QTest::newRow("blank inside") << "80 80" << 0;
    QTest::newRow("two signs") << "+-8080" << 0;
    QTest::newRow("hexadecimal without digits") << "0x" << 0;
    QTest::newRow("minus hexadecimal") << "-0x1F90" << 0;
    QTest::newRow("beyond 64 bits") << "18446744073709551616" << 0;
    QTest::newRow("64-bit maximum") << "9223372036854775807" << 0;
    QTest::newRow("64-bit minimum") << "-9223372036854775808" << 0;
  }

  void applyChanges() {
    QFETCH(QString, text);
    QFETCH(int, port);
    SettingsState state(*provider_);
    state.setRoot(&root_);
    state.setPortText(text);
    auto messages = recordSnackbars(state);
    QSignalSpy changes(provider_.get(), &AppProvider::changed);

    state.applyChanges();
    QCOMPARE(state.portText(), text);
    if (port == 0) {
      QCOMPARE(*messages,
               (QList<Message>{{"Please enter a valid port (1025-65534)", int(Snackbars::Error)}}));
      QCOMPARE(provider_->port(), 4545);
      QTest::qWait(50);
      QCOMPARE(changes.count(), 0);
      return;
    }
    QCOMPARE(*messages,
             (QList<Message>{{QStringLiteral("Restarting server on port %1...").arg(port),
                              int(Snackbars::Default)}}));
    // Stored at once, before the restart has ended.
    QCOMPARE(provider_->port(), port);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(provider_->serverStatus(), QStringLiteral("Initializing..."));
    // Whether the port was free here or not, the restart's text names it.
    waitForStatusNaming(port);
  }

  // The restart's outcome reaches the status text: listening on a free port, the port-in-use text
  // on one another socket holds.
  void restartOutcome() {
    SettingsState state(*provider_);
    state.setRoot(&root_);
    const int free = tovra::testing::closedPort();
    state.setPortText(QString::number(free));
    state.applyChanges();
    QTRY_COMPARE_WITH_TIMEOUT(provider_->serverStatus(),
                              QStringLiteral("Tovra SaaS Engine running on port %1").arg(free),
                              10000);
    QVERIFY(provider_->isServerRunning());

    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::tcp::v4(), 0});
    const int taken = holder.local_endpoint().port();
    auto messages = recordSnackbars(state);
    state.setPortText(QString::number(taken));
    state.applyChanges();
    QCOMPARE(messages->value(0).text, QStringLiteral("Restarting server on port %1...").arg(taken));
    QTRY_VERIFY_WITH_TIMEOUT(!provider_->isServerRunning(), 10000);
    QVERIFY2(provider_->serverStatus().startsWith(
                 QStringLiteral("Error: Port %1 is already in use (").arg(taken)),
             qPrintable(provider_->serverStatus()));
    QCOMPARE(provider_->port(), taken);
  }

  // Two applies in quick succession end with one listener, on the port applied last.
  void quickAppliesEndOnTheLastPort() {
    SettingsState state(*provider_);
    state.setRoot(&root_);
    const int first = tovra::testing::closedPort();
    int second = tovra::testing::closedPort();
    while (second == first)
      second = tovra::testing::closedPort();
    state.setPortText(QString::number(first));
    state.applyChanges();
    state.setPortText(QString::number(second));
    state.applyChanges();
    QTRY_COMPARE_WITH_TIMEOUT(provider_->serverStatus(),
                              QStringLiteral("Tovra SaaS Engine running on port %1").arg(second),
                              10000);
    QCOMPARE(link_->printService().listeningPort(), std::optional<unsigned short>(second));
    // Nothing listens on the first port any more.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io);
    boost::system::error_code error;
    probe.open(boost::asio::ip::tcp::v4());
    probe.bind({boost::asio::ip::tcp::v4(), static_cast<unsigned short>(first)}, error);
    QVERIFY2(!error, error.message().c_str());
  }
};

TOVRA_QT_TEST(PlaygroundStateTest);
TOVRA_QT_TEST(SettingsStateTest);

#include "tab_state_test.moc"
