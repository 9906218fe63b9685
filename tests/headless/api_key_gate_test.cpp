// The API key gate as a client meets it: `tovra --headless` with a local account server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "engine/net/connectivity.hpp"
#include "support/account_server.hpp"
#include "support/headless.hpp"
#include "support/raw_http.hpp"
#include "support/run_coroutine.hpp"

namespace tovra::testing {
namespace {

using namespace std::chrono_literals;

const std::string missing = R"({"status":"unauthorized","message":"Missing API Key"})";
const std::string invalid =
    R"({"status":"unauthorized","message":"Invalid Tovra API Key or Token"})";

// Sends a single GET and reads one answer. If none arrives, the failure is recorded and an empty
// Response is returned, so the caller's own checks fail instead of reading from an empty list.
Response one(unsigned short port, const std::string& target, const std::string& headers) {
  auto answers = exchange(port, requestText("GET", target, headers), 1);
  EXPECT_EQ(answers.size(), 1u);
  return answers.empty() ? Response{} : answers.front();
}

// The console lines written between the request log line of the previous request and that of
// this one (the gate's lines come before the log line of their request).
std::vector<std::string> linesUpTo(ChildProcess& process, const std::string& logSuffix,
                                   std::size_t& seen) {
  // The client may have its answer before the process output has been read, so this waits up to
  // ten seconds for the request's log line. Without the wait, the gate's lines could be missed or
  // be counted for the next request.
  process.waitForLine([&](const std::string& line) { return line.ends_with(logSuffix); }, 10s);
  auto lines = process.outLines();
  // Starts where the previous call stopped; min keeps the start within the list.
  std::vector<std::string> result(lines.begin() + static_cast<long>(std::min(seen, lines.size())),
                                  lines.end());
  // The caller's position moves to the end of what was read, so each line is handed out once.
  seen = lines.size();
  return result;
}

bool contains(const std::vector<std::string>& lines, std::string_view prefix) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.starts_with(prefix); });
}

void expectNoSecrets(Headless& service, const std::vector<std::string>& apiKeys) {
  // Both streams are searched, since a key could turn up in a warning as well as in the log.
  const std::string all = service.process().outText() + service.process().errText();
  // Searches for the key without its first seven characters, so the key is still found if it was
  // written without them.
  EXPECT_EQ(all.find(service.keys().appKey.substr(7)), std::string::npos) << "the app key leaked";
  for (const auto& key : apiKeys)
    if (!key.empty()) {
      // An empty key is left out above because searching for an empty string succeeds in any text.
      EXPECT_EQ(all.find(key), std::string::npos) << "an API key leaked";
    }
}

bool machineOnline() {
  return net::connectivity::online(runCoroutine(net::connectivity::systemQuery()()));
}

TEST(ApiKeyGate, AdmitsOnlyKeysTheAccountServerConfirms) {
  if (!machineOnline()) GTEST_SKIP() << "no network interface is up: every key is refused offline";
  Headless service;
  ASSERT_NE(service.port(), 0) << service.statusLine() << service.process().errText();
  auto& process = service.process();
  const std::string good = service.keys().forToken(Headless::kToken);
  const std::string refused = service.keys().forToken("not-a-known-token");
  std::size_t seen = process.outLines().size();

  // No key: refused at once, with the service and CORS headers; the account server is not asked.
  auto answer = one(service.port(), "/status", "");
  EXPECT_EQ(answer.result_int(), 401);
  EXPECT_EQ(answer.body(), missing);
  EXPECT_EQ(answer["X-Tovra-Engine"], "v1.0.0");
  EXPECT_EQ(answer["Access-Control-Allow-Origin"], "*");
  auto lines = linesUpTo(process, " [401] /status", seen);
  EXPECT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(service.account().received().empty());

  // A confirmed key in any spelling of the header reaches the router, 404 included.
  answer = one(service.port(), "/no-such-route", "X-API-KEY: " + good + "\r\n");
  EXPECT_EQ(answer.result_int(), 404);
  EXPECT_NE(answer.body().find("Route not found"), std::string::npos);
  lines = linesUpTo(process, " [404] /no-such-route", seen);
  EXPECT_EQ(lines.front(), "api key status true");

  // An empty key and a refused one.
  struct Refusal {
    std::string headers;
    std::string target;
    bool decodeFails;
  };
  for (const auto& r : {Refusal{"x-api-key: \r\n", "/status?empty", true},
                        Refusal{"x-api-key: " + refused + "\r\n", "/status?refused", false}}) {
    answer = one(service.port(), r.target, r.headers);
    EXPECT_EQ(answer.result_int(), 401) << r.target;
    EXPECT_EQ(answer.body(), invalid);
    lines = linesUpTo(process, " [401] " + r.target, seen);
    EXPECT_EQ(contains(lines, "Decryption failed: "), r.decodeFails) << r.target;
    EXPECT_TRUE(contains(lines, "api key status false")) << r.target;
    EXPECT_FALSE(contains(lines, "Error ")) << r.target;
  }
  // The empty key holds no token: only the confirmed and the refused key were asked about.
  const auto received = service.account().received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].body, R"({"token":"not-a-known-token"})");
  expectNoSecrets(service, {good, refused});
}

TEST(ApiKeyGate, AnAccountServerThatIsDownRefusesWithAnErrorLine) {
  if (!machineOnline()) GTEST_SKIP() << "no network interface is up";
  // The fixture below is a temporary that ends with its statement, leaving a port number on which
  // its server no longer listens.
  unsigned short closed = 0;
  { closed = AccountServerFixture().port(); }
  Headless service({}, {{"TOVRA_ACCOUNT_HOST", "localhost:" + std::to_string(closed)}});
  ASSERT_NE(service.port(), 0) << service.statusLine();
  // This key would be admitted by a running account server, so the refusal can only come from the
  // failed connection.
  const std::string key = service.keys().forToken(Headless::kToken);
  std::size_t seen = service.process().outLines().size();

  auto answer = one(service.port(), "/status", "x-api-key: " + key + "\r\n");
  EXPECT_EQ(answer.result_int(), 401);
  EXPECT_EQ(answer.body(), invalid);
  const auto lines = linesUpTo(service.process(), " [401] /status", seen);
  // At least three lines: the error, the gate's status and the request log line, in that order.
  ASSERT_GE(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with("Error ")) << lines[0];
  EXPECT_EQ(lines[1], "api key status false");
  expectNoSecrets(service, {key});
}

// The descriptors the process holds open.
std::size_t descriptors(pid_t pid) {
  const auto dir = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// Waits until `done` holds; false when it still does not after a generous while.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 400 && !done(); ++i)
    std::this_thread::sleep_for(25ms);
  return done();
}

// Keys that hold no token are answered at once even while the account server answers nothing:
// none of them costs an account call or a descriptor.
TEST(ApiKeyGate, KeysWithoutATokenNeverReachTheAccountServer) {
  Headless service;
  ASSERT_NE(service.port(), 0) << service.statusLine();
  service.account().answer(silentReply());
  const std::vector<std::string> keys = {"", "bm90IGEga2V5", service.keys().forToken("")};
  const std::size_t before = descriptors(service.process().pid());

  std::vector<std::unique_ptr<RawConnection>> connections;
  for (int round = 0; round < 10; ++round)
    for (const auto& key : keys) {
      connections.push_back(std::make_unique<RawConnection>(service.port()));
      connections.back()->send(requestText("GET", "/status", "x-api-key: " + key + "\r\n"));
    }
  for (auto& connection : connections) {
    const std::string answer = connection->readUntil(invalid);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 401 ")) << answer.substr(0, 40);
    EXPECT_TRUE(answer.ends_with(invalid)) << answer.substr(0, 40);
  }
  EXPECT_TRUE(service.account().received().empty());
  // The clients' own connections, and nothing for the account server.
  EXPECT_LE(descriptors(service.process().pid()), before + connections.size());

  // The console lines were written before the answers; the reader may still be on its way to them.
  auto lines = service.process().outLines();
  for (int wait = 0;
       wait < 500 && std::count(lines.begin(), lines.end(), "api key status false") < 30; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = service.process().outLines();
  }
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "api key status false"), 30);
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.starts_with("Decryption failed: "); }),
      20);
}

// Two account calls at once and three checks waiting: with an account server that holds every
// call unanswered, eight checks make two calls, and the three that find no place are 503 at once.
TEST(ApiKeyGate, AccountCallsAreBoundedAndChecksBeyondTheLineAreBusy) {
  if (!machineOnline()) GTEST_SKIP() << "no network interface is up: every key is refused offline";
  Headless service({}, {{"TOVRA_ACCOUNT_CALLS", "2"}, {"TOVRA_ACCOUNT_QUEUE", "3"}});
  ASSERT_NE(service.port(), 0) << service.statusLine();
  service.account().answer(silentReply());
  const std::size_t before = descriptors(service.process().pid());

  std::vector<std::unique_ptr<RawConnection>> connections;
  for (int i = 0; i < 8; ++i) {
    connections.push_back(std::make_unique<RawConnection>(service.port()));
    connections.back()->send(
        requestText("GET", "/status?check=" + std::to_string(i), service.keyHeader()));
  }
  int busy = 0;
  const std::string third = service.process().waitForLine(
      [&](const std::string& line) {
        return line.find(" [503] /status?check=") != std::string::npos && ++busy == 3;
      },
      10s);
  EXPECT_FALSE(third.empty()) << "503 answers: " << busy;
  EXPECT_TRUE(eventually([&] { return service.account().received().size() >= 2; }));
  EXPECT_EQ(service.account().received().size(), 2u);
  // The clients' connections and the two calls'.
  EXPECT_LE(descriptors(service.process().pid()), before + connections.size() + 2);
  const auto lines = service.process().outLines();
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.find(" [503] ") != std::string::npos; }),
      3);
  EXPECT_FALSE(contains(lines, "api key status "));
}

TEST(ApiKeyGate, WarnsAboutMissingSettingsOnceAndStillServes) {
  Headless service({}, {{"TOVRA_APP_KEY", ""}, {"TOVRA_ACCOUNT_HOST", ""}});
  ASSERT_NE(service.port(), 0) << service.statusLine();
  EXPECT_EQ(service.statusLine(),
            "Tovra SaaS Engine running on port " + std::to_string(service.port()));
  const std::string err = service.process().errText();
  EXPECT_NE(err.find("TOVRA_APP_KEY"), std::string::npos) << err;
  EXPECT_NE(err.find("TOVRA_ACCOUNT_HOST"), std::string::npos) << err;
  // Blank settings must not open the gate: a request that brings a key is still answered with 401.
  EXPECT_EQ(one(service.port(), "/status", service.keyHeader()).result_int(), 401);
}

// Runs `tovra --headless` in a network namespace of its own, where only a loopback interface
// exists: the machine looks offline to it. The test reaches it from a thread that joins that
// namespace. Needs root (or unprivileged user namespaces) and unshare(1).
TEST(ApiKeyGate, OfflineRefusesWithoutAnErrorLine) {
  if (access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "unshare is not installed";
  Headless keys;  // only for its account server and keys
  const std::string key = keys.keys().forToken(Headless::kToken);
  ChildProcess process("/usr/bin/unshare", {"--net", TOVRA_BINARY, "--headless", "--port", "0"},
                       {{"TOVRA_APP_KEY", keys.keys().appKey},
                        {"TOVRA_ACCOUNT_HOST", keys.account().host()},
                        {"TOVRA_ACCOUNT_CA_FILE", keys.account().caFile()}});
  const std::string prefix = "Tovra SaaS Engine running on port ";
  // An empty result means that the line never came, for example because unshare lacked the rights
  // to create a namespace. The test is then skipped and not failed.
  const std::string status =
      process.waitForLine([&](const std::string& line) { return line.starts_with(prefix); }, 10s);
  if (status.empty()) GTEST_SKIP() << "no network namespace available: " << process.errText();
  // Port 0 lets the system choose, so the real number has to be read from the end of the status
  // line.
  const auto port = static_cast<unsigned short>(std::stoi(status.substr(prefix.size())));

  Response answer;
  std::string problem;
  // setns moves only the calling thread, so the rest of the test stays in its own network.
  // GTEST_SKIP here would merely leave the lambda, which is why problems are carried out in a
  // string.
  std::thread inside([&] {
    // unshare replaces itself with the engine, so the child's pid is the engine's and leads to its
    // namespace.
    const int ns = open(("/proc/" + std::to_string(process.pid()) + "/ns/net").c_str(), O_RDONLY);
    if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
      problem = "cannot join the namespace";
      if (ns >= 0) close(ns);
      return;
    }
    close(ns);
    // A new namespace starts with its loopback interface down.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::snprintf(request.ifr_name, IFNAMSIZ, "lo");
    request.ifr_flags = IFF_UP | IFF_RUNNING;
    // The ioctl needs some socket only as a handle to the network stack. While lo is down, the
    // request below could not reach the engine.
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) problem = "cannot bring up lo";
    close(fd);
    // A socket belongs to the namespace of the thread that creates it, so the request has to be
    // made here.
    if (problem.empty()) answer = one(port, "/status", "x-api-key: " + key + "\r\n");
  });
  // After the join, answer and problem can be read without a lock.
  inside.join();
  if (!problem.empty()) GTEST_SKIP() << problem;

  EXPECT_EQ(answer.result_int(), 401);
  EXPECT_EQ(answer.body(), invalid);
  process.waitForLine([](const std::string& line) { return line.ends_with(" [401] /status"); },
                      10s);
  const auto lines = process.outLines();
  EXPECT_TRUE(contains(lines, "api key status false")) << ::testing::PrintToString(lines);
  // Being offline is refused quietly. This is what separates it from an account server that is
  // down, which leaves an "Error " line.
  EXPECT_FALSE(contains(lines, "Error ")) << ::testing::PrintToString(lines);
  // The key is a good one and its server is running, so an empty list shows that the gate refused
  // without asking. An interface that is only loopback does not count as online.
  EXPECT_TRUE(keys.account().received().empty());
  // Searched directly because expectNoSecrets takes a Headless, and this engine was started
  // without one.
  const std::string all = process.outText() + process.errText();
  EXPECT_EQ(all.find(key), std::string::npos);
}

}  // namespace
}  // namespace tovra::testing
