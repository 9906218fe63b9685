// The Qt console and the web console over one app state: what the operator does in either view
// shows in the other, the window's properties notifying and the web's event stream sending.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <boost/json.hpp>
#include <chrono>
#include <future>
#include <memory>

#include "console/app_provider.hpp"
#include "console/engine_link.hpp"
#include "console/settings_state.hpp"
#include "qt_test_main.hpp"
#include "support/fake_printing_host.hpp"
#include "support/ports.hpp"
#include "support/raw_http.hpp"
#include "test_host.hpp"
#include "web/console_file.hpp"
#include "web/web_console.hpp"

using tovra::console::AppProvider;
using tovra::console::EngineLink;
using tovra::console::SettingsState;
using tovra::testing::InstalledChannel;
using tovra::testing::RawConnection;
using tovra::testing::Response;
using tovra::testing::TestHost;

namespace {

// Runs `work` on a thread of its own while the GUI thread goes on taking events (the web
// console's calls need it: the app state answers there), and answers its result.
template <class Work>
auto whileGuiRuns(Work work) {
  auto result = std::async(std::launch::async, std::move(work));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return result.get();
}

QString running(int port) {
  return "Tovra SaaS Engine running on port " + QString::number(port);
}

}  // namespace

class SharedAppStateTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir runtime_;
  std::shared_ptr<TestHost> host_;
  std::unique_ptr<InstalledChannel> installed_;
  std::unique_ptr<EngineLink> link_;
  std::unique_ptr<AppProvider> provider_;
  QObject root_;
  std::shared_ptr<tovra::web::WebConsole> console_;
  unsigned short consolePort_ = 0;
  std::string session_;

  std::string host() const { return "127.0.0.1:" + std::to_string(consolePort_); }

  // One call of the console's page, made while the GUI thread runs.
  Response call(const std::string& method, const std::string& target,
                const std::string& body = {}) {
    const std::string bytes = method + " " + target + " HTTP/1.1\r\nHost: " + host() +
                              "\r\nOrigin: http://" + host() + "\r\nX-Tovra-Console: " + session_ +
                              "\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
    const unsigned short port = consolePort_;
    auto answers = whileGuiRuns([port, bytes] { return tovra::testing::exchange(port, bytes); });
    return answers.empty() ? Response{} : answers.front();
  }

  // The event stream's bytes up to and including `marker`, read while the GUI thread runs.
  static std::string readUntil(RawConnection& events, const std::string& marker) {
    return whileGuiRuns([&events, marker] { return events.readUntil(marker); });
  }

 private Q_SLOTS:
  void init() {
    QVERIFY(runtime_.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    host_ = std::make_shared<TestHost>();
    installed_ = std::make_unique<InstalledChannel>(host_);
    link_ = std::make_unique<EngineLink>();
    provider_ = std::make_unique<AppProvider>(*link_);
    provider_->setPort(tovra::testing::closedPort());
    provider_->initServer(&root_);
    QTRY_VERIFY(provider_->isServerRunning());

    // The web console as the program makes it: on the service loop, over the window's state.
    std::promise<unsigned short> started;
    boost::asio::post(link_->executor(), [&] {
      console_ = std::make_shared<tovra::web::WebConsole>(link_->executor(), provider_->state());
      console_->start(0);
      started.set_value(console_->port().value_or(0));
    });
    consolePort_ = started.get_future().get();
    QVERIFY(consolePort_ != 0);

    // The operator's way in: the file's secret, a login token, a session.
    const auto file = tovra::web::readConsoleFile(runtime_.filePath("tovra/console").toStdString());
    QVERIFY(file);
    const std::string own = "Host: " + host() + "\r\nOrigin: http://" + host() + "\r\n";
    auto token = tovra::testing::exchange(
        consolePort_, "POST /api/login-token HTTP/1.1\r\n" + own + "X-Tovra-Console-Secret: " +
                          file->secret + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    QCOMPARE(token.size(), std::size_t(1));
    const std::string login(boost::json::parse(token.front().body()).at("token").as_string());
    auto opened = tovra::testing::exchange(
        consolePort_, "POST /api/session HTTP/1.1\r\n" + own + "X-Tovra-Login-Token: " + login +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    QCOMPARE(opened.size(), std::size_t(1));
    session_ = boost::json::parse(opened.front().body()).at("session").as_string().c_str();
  }

  void cleanup() {
    if (!link_) return;
    std::promise<void> released;
    boost::asio::post(link_->executor(), [&] {
      console_.reset();
      released.set_value();
    });
    released.get_future().wait();
    link_->shutdown();
    provider_.reset();
    link_.reset();
    installed_.reset();
    qunsetenv("XDG_RUNTIME_DIR");
  }

  // A port applied from the page moves the window's port and status; one applied in the window's
  // Settings tab reaches the page's event stream.
  void aPortAppliedInEitherViewShowsInBoth() {
    RawConnection events(consolePort_);
    QVERIFY(events.send("GET /api/events HTTP/1.1\r\nHost: " + host() +
                        "\r\nX-Tovra-Console: " + session_ + "\r\n\r\n"));
    const std::string first = readUntil(events, "}\n");
    QVERIFY2(first.find("\"port\":" + std::to_string(provider_->port())) != std::string::npos,
             first.c_str());

    QSignalSpy port(provider_.get(), &AppProvider::portChanged);
    QSignalSpy status(provider_.get(), &AppProvider::serverStatusChanged);
    const int fromPage = tovra::testing::closedPort();
    const auto applied =
        call("POST", "/api/port", "{\"port\":\"" + std::to_string(fromPage) + "\"}");
    QCOMPARE(applied.result_int(), 200u);
    QCOMPARE(provider_->port(), fromPage);
    QCOMPARE(port.count(), 1);
    QTRY_COMPARE(provider_->serverStatus(), running(fromPage));
    QCOMPARE(status.count(), 1);
    QVERIFY(provider_->isServerRunning());

    const int fromWindow = tovra::testing::closedPort();
    SettingsState settings(*provider_);
    settings.setRoot(&root_);
    settings.setPortText(QString::number(fromWindow));
    settings.applyChanges();
    const std::string moved = readUntil(events, "\"port\":" + std::to_string(fromWindow));
    const std::string restarted =
        readUntil(events, "\"serverInfo\":\"" + running(fromWindow).toStdString() + "\"");
    QVERIFY(!restarted.empty());
    const std::string state = call("GET", "/api/state").body();
    QVERIFY2(state.find(running(fromWindow).toStdString()) != std::string::npos, state.c_str());
  }

  // A refresh from the page fills the window's printer list; a retry from the window's status
  // tab reaches the page.
  void aRefreshAndARetryShowInBoth() {
    host_->setPrinters({QVariantMap{
        {"name", "Labels"}, {"isDefault", true}, {"paperWidth", 101.6}, {"paperHeight", 152.4}}});
    QSignalSpy loading(provider_.get(), &AppProvider::isLoadingChanged);
    const auto refreshed = call("POST", "/api/refresh");
    QCOMPARE(refreshed.result_int(), 200u);
    QCOMPARE(boost::json::parse(refreshed.body()).at("printers").as_array().size(), std::size_t(1));
    QCOMPARE(provider_->printers()->rowCount(), 1);
    QCOMPARE(loading.count(), 2);

    RawConnection events(consolePort_);
    QVERIFY(events.send("GET /api/events HTTP/1.1\r\nHost: " + host() +
                        "\r\nX-Tovra-Console: " + session_ + "\r\n\r\n"));
    readUntil(events, "}\n");
    provider_->setServerInfo("Initializing...", false);
    readUntil(events, "\"serverInfo\":\"Initializing...\",\"isServerRunning\":false");
    provider_->initServer(&root_);
    const std::string back =
        readUntil(events, "\"serverInfo\":\"" + running(provider_->port()).toStdString() + "\"");
    QVERIFY(back.ends_with(running(provider_->port()).toStdString() + "\""));
  }
};

TOVRA_QT_TEST(SharedAppStateTest);

#include "shared_state_test.moc"
