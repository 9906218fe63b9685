// The tovra binary in console mode: without a display, stopped by a signal, under another
// locale, and its pictures.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <boost/json.hpp>
#include <csignal>
#include <optional>

#include "qt_test_main.hpp"
#include "support/account_server.hpp"
#include "support/cups_queues.hpp"
#include "support/download_server.hpp"
#include "support/key_maker.hpp"
#include "support/ports.hpp"
#include "support/printable_images.hpp"
#include "support/raw_http.hpp"

namespace {

bool accepts(int port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
  return socket.waitForConnected(500);
}

// The first run of rows, scanning down column x, whose pixels are `colour`: {first row, length}.
std::optional<std::pair<int, int>> runOf(const QImage& image, int x, QRgb colour) {
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(x, y) != colour) continue;
    int end = y;
    while (end < image.height() && image.pixel(x, end) == colour)
      ++end;
    return std::make_pair(y, end - y);
  }
  return std::nullopt;
}

constexpr QRgb kAccent = 0xFF4F46E5;
constexpr QRgb kSelected = 0xFFEEF2FF;
constexpr QRgb kPage = 0xFFF1F5F9;
constexpr QRgb kSurface = 0xFFFFFFFF;

}  // namespace

class ConsoleProcessTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void withoutADisplayPointsToHeadless() {
    QProcess tovra;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    tovra.setProcessEnvironment(env);
    tovra.start(TOVRA_CONSOLE_BINARY, {"--port", QString::number(tovra::testing::closedPort())});
    QVERIFY(tovra.waitForFinished(20000));
    QCOMPARE(tovra.exitStatus(), QProcess::NormalExit);
    QVERIFY(tovra.exitCode() != 0);
    const QStringList lines =
        QString::fromUtf8(tovra.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains("display") && lines.first().contains("--headless"),
             qPrintable(lines.first()));
    QCOMPARE(tovra.readAllStandardOutput(), QByteArray());
  }

  void signalsCloseTheWindowAndExitZero_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
  }

  void signalsCloseTheWindowAndExitZero() {
    QFETCH(int, signal);
    const int port = tovra::testing::closedPort();
    QProcess tovra;
    tovra.start(TOVRA_CONSOLE_BINARY, {"--port", QString::number(port)});
    QVERIFY(tovra.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 20000);
    ::kill(static_cast<pid_t>(tovra.processId()), signal);
    QVERIFY(tovra.waitForFinished(15000));
    QCOMPARE(tovra.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tovra.exitCode(), 0);
    QVERIFY(!accepts(port));
  }

  // A start writes no QML warning (a binding loop, a missing property, an image the preview could
  // not load): the operator sees none of Qt's lines about the console's own files. Taken with a
  // window stopped once it has been drawn, and with the pictures, which show every tab.
  void startWritesNoQmlWarning_data() {
    QTest::addColumn<bool>("pictures");
    QTest::newRow("window") << false;
    QTest::newRow("pictures") << true;
  }

  void startWritesNoQmlWarning() {
    QFETCH(bool, pictures);
    const int port = tovra::testing::closedPort();
    QTemporaryDir dir;
    QStringList arguments{"--port", QString::number(port)};
    if (pictures) arguments << "--screenshot" << dir.path();
    QProcess tovra;
    tovra.setProcessChannelMode(QProcess::MergedChannels);
    tovra.start(TOVRA_CONSOLE_BINARY, arguments);
    QVERIFY(tovra.waitForStarted());
    if (!pictures) {
      QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 20000);
      // The tabs are made and the sample image is asked for right after the first frame.
      QTest::qWait(3000);
      ::kill(static_cast<pid_t>(tovra.processId()), SIGTERM);
    }
    QVERIFY(tovra.waitForFinished(90000));
    QCOMPARE(tovra.exitCode(), 0);

    const QStringList lines = QString::fromUtf8(tovra.readAll()).split('\n');
    const QStringList warnings = lines.filter("qrc:");
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
  }

  // The web console opens with the window: its file names a port that answers on loopback, and
  // goes when the window closes.
  void webConsoleRunsWithTheWindow() {
    QTemporaryDir runtime;
    QProcess tovra;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOVRA_CONSOLE_PORT", "0");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    tovra.setProcessEnvironment(env);
    tovra.start(TOVRA_CONSOLE_BINARY, {"--port", QString::number(tovra::testing::closedPort())});
    QVERIFY(tovra.waitForStarted());
    const QString path = runtime.filePath("tovra/console");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 20000);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpressionMatch match =
        QRegularExpression("^port=(\\d+)\nsecret=[0-9a-f]{64}\n$").match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    QVERIFY(accepts(match.captured(1).toInt()));

    ::kill(static_cast<pid_t>(tovra.processId()), SIGTERM);
    QVERIFY(tovra.waitForFinished(15000));
    QCOMPARE(tovra.exitCode(), 0);
    QVERIFY(!QFile::exists(path));
  }

  // With the window the web console is on without being asked for, on port 4546. When that port
  // is taken (here held by the test, or by whatever else holds it), one console line says so and
  // the print service runs on.
  void webConsoleOnItsTakenDefaultPortLeavesTheServiceRunning() {
    QTcpServer holder;
    holder.listen(QHostAddress::LocalHost, 4546);
    QTemporaryDir runtime;
    QProcess tovra;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("TOVRA_CONSOLE_PORT");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    tovra.setProcessEnvironment(env);
    const int port = tovra::testing::closedPort();
    tovra.start(TOVRA_CONSOLE_BINARY, {"--port", QString::number(port)});
    QVERIFY(tovra.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += tovra.readAllStandardOutput()).contains("Operator console"),
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 20000);
    ::kill(static_cast<pid_t>(tovra.processId()), SIGTERM);
    QVERIFY(tovra.waitForFinished(15000));
    QCOMPARE(tovra.exitCode(), 0);
    out += tovra.readAllStandardOutput();
    const QStringList lines =
        QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts).filter("Operator console");
    QCOMPARE(
        lines,
        QStringList{
            "Operator console not started: port 4546 cannot be bound (Address already in use)."});
    QVERIFY(!QFile::exists(runtime.filePath("tovra/console")));
  }

  // Opened from the menu or at login, the console has only its settings file: what the
  // environment lacks comes from there, what it has stays, and a bad line is named and skipped.
  // The printing host's bounds are read in console mode as in headless mode.
  void readsTheSettingsFileForWhatTheEnvironmentLacks() {
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(".config/tovra"));
    QFile file(home.filePath(".config/tovra/env"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "# the account server\n"
        "TOVRA_ACCOUNT_HOST = \"localhost:1\"\n"
        "not a setting\n"
        "TOVRA_MAX_BODY_MB=lots\n"
        "TOVRA_PRINT_QUEUE_JOBS=many\n");
    file.close();

    const int port = tovra::testing::closedPort();
    QProcess tovra;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove("TOVRA_ACCOUNT_HOST");
    env.remove("TOVRA_PRINT_QUEUE_JOBS");
    env.insert("TOVRA_MAX_BODY_MB", "2");
    tovra.setProcessEnvironment(env);
    tovra.start(TOVRA_CONSOLE_BINARY, {"--port", QString::number(port)});
    QVERIFY(tovra.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 20000);
    ::kill(static_cast<pid_t>(tovra.processId()), SIGTERM);
    QVERIFY(tovra.waitForFinished(15000));

    const QString err = QString::fromUtf8(tovra.readAllStandardError());
    QVERIFY2(err.contains("WARNING - the settings file " + home.filePath(".config/tovra/env") +
                          ": line 3 is not NAME=value; it is skipped"),
             qPrintable(err));
    QVERIFY2(!err.contains("TOVRA_ACCOUNT_HOST"), qPrintable(err));
    QVERIFY2(!err.contains("TOVRA_MAX_BODY_MB"), qPrintable(err));
    QVERIFY2(err.contains("WARNING - TOVRA_PRINT_QUEUE_JOBS is not a whole number"),
             qPrintable(err));
  }

  // In console mode the service runs in the window's process, whose locale Qt takes from the
  // environment. Under a decimal-comma locale the API still reads "70.9" as seventy point nine:
  // the URL print lands in CUPS on a page of 70.9 x 45.9 mm.
  void urlPrintSizesReadTheSameUnderADecimalCommaLocale() {
    using tovra::testing::CupsQueues;
    QVERIFY2(CupsQueues::schedulerRunning(), "start the scheduler with scripts/start-cupsd");

    // German built from the locale sources into a folder of our own, so that the machine needs
    // no German locale installed; only the child gets it.
    QTemporaryDir locales;
    QProcess localedef;
    localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", locales.filePath("de_DE.UTF-8")});
    QVERIFY(localedef.waitForFinished(60000));
    QVERIFY2(localedef.exitCode() == 0, localedef.readAllStandardError().constData());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LOCPATH", locales.path());
    env.insert("LANG", "de_DE.UTF-8");
    env.insert("LC_ALL", "de_DE.UTF-8");
    // The locale takes in a child with this environment: its decimal point is a comma.
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start("locale", {"-k", "decimal_point"});
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray(R"(decimal_point=",")"));

    CupsQueues queues;
    const std::string queue = queues.add("DecimalComma", tovra::testing::kZebraModel);
    const auto png = tovra::testing::makeImage("png");
    tovra::testing::DownloadServer images([&](std::string_view) {
      return tovra::testing::ServedAnswer{
          200, {{"content-type", "image/png"}}, std::string(png.begin(), png.end())};
    });
    tovra::testing::AccountServerFixture account;
    account.acceptTokens({"locale-test-token"});
    const tovra::testing::KeyMaker keys;
    env.insert("TOVRA_APP_KEY", QString::fromStdString(keys.appKey));
    env.insert("TOVRA_ACCOUNT_HOST", QString::fromStdString(account.host()));
    env.insert("TOVRA_ACCOUNT_CA_FILE", QString::fromStdString(account.caFile()));

    const int port = tovra::testing::closedPort();
    QProcess tovra;
    tovra.setProcessEnvironment(env);
    tovra.start(TOVRA_CONSOLE_BINARY, {"--port", QString::number(port)});
    QVERIFY(tovra.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 20000);

    const auto answers = tovra::testing::exchange(
        static_cast<unsigned short>(port),
        tovra::testing::requestText("GET",
                                    "/v1/print/url?url=" + images.url("/label.png") +
                                        "&printer=" + queue + "&width=70.9&height=45.9&copies=2",
                                    "x-api-key: " + keys.forToken("locale-test-token") + "\r\n"));
    QCOMPARE(answers.size(), std::size_t(1));
    const auto result = boost::json::parse(answers.front().body()).as_object();
    QVERIFY2(result.at("status") == "success", answers.front().body().c_str());
    const auto job = CupsQueues::jobWhenEnded(
        static_cast<int>(result.at("jobId").to_number<std::int64_t>()), std::chrono::seconds(60));
    QVERIFY(job);
    QCOMPARE(QString::fromStdString(job->media), QStringLiteral("Custom.70.9x45.9mm"));
    QCOMPARE(job->copies, 2);

    ::kill(static_cast<pid_t>(tovra.processId()), SIGTERM);
    QVERIFY(tovra.waitForFinished(15000));
    QCOMPARE(tovra.exitCode(), 0);
  }

  // What only a real rendering gets right: the page background, the selected entry's light
  // indigo with its 4-unit accent bar, moving with the selected tab.
  void screenshots() {
    QTemporaryDir dir;
    QProcess tovra;
    tovra.start(TOVRA_CONSOLE_BINARY, {"--screenshot", dir.path(), "--port",
                                       QString::number(tovra::testing::closedPort())});
    QVERIFY(tovra.waitForFinished(90000));
    QVERIFY2(tovra.exitCode() == 0, tovra.readAllStandardError().constData());

    int previousBar = -1;
    for (const QString file : {"dashboard.png", "printers.png", "playground.png", "settings.png"}) {
      const QImage image(QDir(dir.path()).filePath(file));
      QVERIFY2(!image.isNull(), qPrintable(file));
      QCOMPARE(image.size(), QSize(1440, 900));

      const auto bar = runOf(image, 1, kAccent);
      QVERIFY2(bar, qPrintable(file + ": no accent bar"));
      QCOMPARE(bar->second, 52);
      const int middle = bar->first + bar->second / 2;
      for (int x = 0; x < 4; ++x)
        QCOMPARE(image.pixel(x, middle), kAccent);
      QCOMPARE(image.pixel(4, middle), kSelected);
      QCOMPARE(image.pixel(250, middle), kSelected);
      // Each tab's entry sits one entry lower than the one before.
      if (previousBar >= 0) QCOMPARE(bar->first, previousBar + 52);
      previousBar = bar->first;

      QCOMPARE(image.pixel(250, 890), kSurface);    // sidebar
      QCOMPARE(image.pixel(260, 890), 0xFFE2E8F0);  // its divider
      QCOMPARE(image.pixel(1380, 890), kPage);
    }
  }
};

TOVRA_QT_TEST(ConsoleProcessTest);

#include "console_process_test.moc"
