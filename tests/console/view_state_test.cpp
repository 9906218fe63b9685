// The console's small state classes: design units, the printer card's texts, the snackbar queue.
#include <QSignalSpy>
#include <QtTest>

#include "console/design_scale.hpp"
#include "console/printer_record.hpp"
#include "console/snackbars.hpp"
#include "qt_test_main.hpp"

using tovra::console::DesignScale;
using tovra::console::PrinterRecord;
using tovra::console::ScaleFactors;
using tovra::console::Snackbars;

class DesignScaleTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test runs factors() once for each row here; QFETCH there finds the columns by name, so
  // names and types must agree in both.
  void factors_data() {
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("font");
    QTest::newRow("design window") << QSizeF(1440, 900) << 1.0 << 1.0 << 1.0 << 1.0;
    QTest::newRow("twice as large") << QSizeF(2880, 1800) << 2.0 << 2.0 << 2.0 << 2.0;
    // Lower than 700 is laid out as 700 high.
    QTest::newRow("600 high") << QSizeF(1440, 600) << 1.0 << 700.0 / 900 << 700.0 / 900 << 1.0;
    QTest::newRow("700 high") << QSizeF(1440, 700) << 1.0 << 700.0 / 900 << 700.0 / 900 << 1.0;
    // Radii follow the smaller factor, fonts the width alone.
    QTest::newRow("narrow and tall") << QSizeF(720, 1800) << 0.5 << 2.0 << 0.5 << 0.5;
  }

  void factors() {
    QFETCH(QSizeF, window);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, radius);
    QFETCH(double, font);
    const auto factors = ScaleFactors::forWindow(window);
    // QCOMPARE compares doubles with a small relative tolerance, so rounding in 700 / 900 does not
    // matter.
    QCOMPARE(factors.width, width);
    QCOMPARE(factors.height, height);
    QCOMPARE(factors.radius, radius);
    QCOMPARE(factors.font, font);
  }

  void resizeRecomputesOnce() {
    DesignScale scale;
    QSignalSpy changes(&scale, &DesignScale::factorsChanged);
    scale.setWindowSize({2880, 1800});
    // The same size again must not signal, or whatever listens to factorsChanged would update for
    // nothing.
    scale.setWindowSize({2880, 1800});
    QCOMPARE(changes.count(), 1);
    QCOMPARE(scale.heightFactor(), 2.0);
  }
};

class PrinterRecordTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void paperLine_data() {
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QString>("line");
    QTest::newRow("label") << QVariantMap{{"paperWidth", 101.6}, {"paperHeight", 152.4}}
                           << "Paper: 102mm x 152mm";
    // Both values are exact halves, which tells rounding up from rounding to even: the latter
    // would give 2mm x 0mm.
    QTest::newRow("halves go up") << QVariantMap{{"paperWidth", 2.5}, {"paperHeight", 0.5}}
                                  << "Paper: 3mm x 1mm";
    // Whole numbers may arrive as either integer type, and both must be accepted like doubles.
    QTest::newRow("integers") << QVariantMap{{"paperWidth", qlonglong(210)}, {"paperHeight", 297}}
                              << "Paper: 210mm x 297mm";
    QTest::newRow("no width") << QVariantMap{{"paperHeight", 297}} << "Paper: unknown";
    QTest::newRow("no height") << QVariantMap{{"paperWidth", 210}} << "Paper: unknown";
    // Here the key is present but holds null, which must read the same as a missing key.
    QTest::newRow("null width") << QVariantMap{{"paperWidth", QVariant::fromValue(nullptr)},
                                               {"paperHeight", 297}}
                                << "Paper: unknown";
    // QVariant could convert "210" to a number, so this row requires the value's type to be
    // checked, not just whether it converts.
    QTest::newRow("text width") << QVariantMap{{"paperWidth", "210"}, {"paperHeight", 297}}
                                << "Paper: unknown";
  }

  void paperLine() {
    QFETCH(QVariantMap, record);
    QFETCH(QString, line);
    QCOMPARE(PrinterRecord::paperLine(record), line);
  }

  void nameAndDefault_data() {
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("isDefault");
    QTest::newRow("named default")
        << QVariantMap{{"name", "Zebra"}, {"isDefault", true}} << "Zebra" << true << true;
    QTest::newRow("no isDefault") << QVariantMap{{"name", "Zebra"}} << "Zebra" << true << false;
    // The title falls back to a placeholder, while hasName() stays false so that callers can tell
    // it from a real name.
    QTest::newRow("no name") << QVariantMap{{"isDefault", false}} << "Unknown Printer" << false
                             << false;
    QTest::newRow("null name") << QVariantMap{{"name", QVariant::fromValue(nullptr)}}
                               << "Unknown Printer" << false << false;
  }

  void nameAndDefault() {
    QFETCH(QVariantMap, record);
    QFETCH(QString, title);
    QFETCH(bool, named);
    QFETCH(bool, isDefault);
    QCOMPARE(PrinterRecord::title(record), title);
    QCOMPARE(PrinterRecord::hasName(record), named);
    QCOMPARE(PrinterRecord::isDefault(record), isDefault);
  }
};

class SnackbarsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs in real time, for about eight seconds. The first message shows at once and the second
  // waits its turn, so pending() counts only those not yet on screen.
  void oneAtATimeForFourSecondsEach() {
    Snackbars snackbars;
    snackbars.show("first", Snackbars::Error);
    snackbars.show("second", Snackbars::Default, true);
    QCOMPARE(snackbars.text(), QStringLiteral("first"));
    QCOMPARE(snackbars.tone(), Snackbars::Error);
    QCOMPARE(snackbars.pending(), 1);

    // qWait keeps the event loop going, so the snackbar's timer can fire. At 3.8 seconds the first
    // text must still be there; the next check allows until about 4.3 seconds for the change.
    QTest::qWait(3800);
    QCOMPARE(snackbars.text(), QStringLiteral("first"));
    QTRY_COMPARE_WITH_TIMEOUT(snackbars.text(), QStringLiteral("second"), 500);
    // The third argument of show() belongs to its own message and takes effect only when that
    // message appears.
    QVERIFY(snackbars.floating());
    QCOMPARE(snackbars.pending(), 0);
    // The second message has just begun its four seconds, so 4500 ms leaves about half a second to
    // spare. With nothing left in the queue, showing() must turn false.
    QTRY_COMPARE_WITH_TIMEOUT(snackbars.showing(), false, 4500);
  }
};

TOVRA_QT_TEST(DesignScaleTest);
TOVRA_QT_TEST(PrinterRecordTest);
TOVRA_QT_TEST(SnackbarsTest);

#include "view_state_test.moc"
