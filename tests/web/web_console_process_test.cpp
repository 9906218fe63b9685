// The web console as the program runs it beside the headless print service: started only when
// TOVRA_CONSOLE_PORT asks for it, its file, its one-time URL, and nothing of it in the logs, on
// the public port, in a command line or on any address but loopback.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "support/headless.hpp"
#include "support/ports.hpp"
#include "support/raw_http.hpp"
#include "web/console_file.hpp"

namespace tovra::testing {
namespace {

namespace fs = std::filesystem;

// A runtime folder of the test's own, so that runs beside each other keep their files apart.
struct RuntimeFolder {
  RuntimeFolder() {
    char name[] = "/tmp/tovra-console-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~RuntimeFolder() { fs::remove_all(path); }
  fs::path consoleFile() const { return path / "tovra" / "console"; }
  fs::path path;
};

unsigned short consolePort(ChildProcess& process) {
  const std::string prefix = "Operator console on http://127.0.0.1:";
  const std::string line = process.waitForLine(
      [&](const std::string& l) { return l.starts_with(prefix) || l.starts_with("Operator"); });
  if (!line.starts_with(prefix)) return 0;
  return static_cast<unsigned short>(std::stoi(line.substr(prefix.size())));
}

Response call(unsigned short port, const std::string& request) {
  auto answers = testing::exchange(port, request);
  return answers.empty() ? Response{} : answers.front();
}

std::string post(unsigned short port, const std::string& target, const std::string& header) {
  const std::string host = "127.0.0.1:" + std::to_string(port);
  return "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host + "\r\n" +
         header + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string field(const Response& answer, const char* name) {
  const auto body = boost::json::parse(answer.body());
  return std::string(body.at(name).as_string());
}

// Runs `tovra` with `args` and the environment `env`; answers its standard output.
std::string runTovra(std::vector<std::string> args, std::map<std::string, std::string> env,
                     int* status) {
  ChildProcess process(TOVRA_BINARY, std::move(args), std::move(env));
  *status = process.wait();
  return process.outText();
}

TEST(WebConsoleProcess, OperatorGetsInThroughTheFileAndNothingLeaks) {
  RuntimeFolder runtime;
  std::map<std::string, std::string> env{{"TOVRA_CONSOLE_PORT", "0"},
                                         {"XDG_RUNTIME_DIR", runtime.path.string()}};
  Headless service({}, env);
  ASSERT_NE(service.port(), 0) << service.process().errText();
  const unsigned short port = consolePort(service.process());
  ASSERT_NE(port, 0) << service.process().outText();

  // The file holds the port and the secret, for the user alone.
  struct stat info {};
  ASSERT_EQ(::stat(runtime.consoleFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(::stat(runtime.consoleFile().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  const auto file = web::readConsoleFile(runtime.consoleFile());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->port, port);
  EXPECT_EQ(file->secret.size(), 64u);

  // --console-url asks the running console for a one-time URL.
  int status = -1;
  const std::string url = runTovra({"--console-url"}, env, &status);
  EXPECT_EQ(status, 0);
  std::smatch match;
  const std::string pattern =
      "http://127\\.0\\.0\\.1:" + std::to_string(port) + "/#([0-9a-f]{64})\n";
  ASSERT_TRUE(std::regex_match(url, match, std::regex(pattern))) << url;
  const std::string token = match[1];

  const auto opened = call(port, post(port, "/api/session", "X-Tovra-Login-Token: " + token));
  ASSERT_EQ(opened.result_int(), 200) << opened.body();
  const std::string session = field(opened, "session");
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const auto state =
      call(port, "GET /api/state HTTP/1.1\r\nHost: " + host + "\r\nX-Tovra-Console: " + session +
                     "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(state.result_int(), 200);
  const auto body = boost::json::parse(state.body()).as_object();
  EXPECT_EQ(body.at("serverInfo"), boost::json::value(service.statusLine()));
  EXPECT_EQ(body.at("isServerRunning"), true);
  for (const char* key : {"port", "printers", "isLoading"})
    EXPECT_TRUE(body.contains(key)) << key;

  // The public port knows nothing of the console.
  for (const auto& target : {"/api/login-token", "/api/session", "/api/state"}) {
    const auto answer = call(
        service.port(), post(service.port(), target, "X-Tovra-Console-Secret: " + file->secret));
    EXPECT_NE(answer.result_int(), 200) << target;
    EXPECT_EQ(answer.body().find(file->secret), std::string::npos);
  }

  // The calls were logged, without one secret or token.
  EXPECT_NE(service.waitForLogLine("200", "/api/state"), "");
  const std::string logs = service.process().outText() + service.process().errText();
  for (const std::string& secret : {file->secret, token, session})
    EXPECT_EQ(logs.find(secret), std::string::npos) << logs;

  // At exit the file goes.
  EXPECT_EQ(service.process().stop(), 0);
  EXPECT_FALSE(fs::exists(runtime.consoleFile()));
  EXPECT_NE(runTovra({"--console-url"}, env, &status).find("http"), 0u);
  EXPECT_EQ(status, 1);
}

TEST(WebConsoleProcess, StartsOnlyWhenAskedAndATakenPortLeavesTheServiceRunning) {
  RuntimeFolder runtime;
  {
    Headless service({}, {{"TOVRA_CONSOLE_PORT", ""}, {"XDG_RUNTIME_DIR", runtime.path.string()}});
    ASSERT_NE(service.port(), 0);
    EXPECT_EQ(service.process().stop(), 0);
    for (const auto& line : service.process().outLines())
      EXPECT_FALSE(line.starts_with("Operator console")) << line;
    EXPECT_FALSE(fs::exists(runtime.consoleFile()));
  }

  asio::io_context io;
  asio::ip::tcp::acceptor holder(io, {asio::ip::make_address("127.0.0.1"), 0});
  const auto taken = std::to_string(holder.local_endpoint().port());
  Headless service({}, {{"TOVRA_CONSOLE_PORT", taken}, {"XDG_RUNTIME_DIR", runtime.path.string()}});
  ASSERT_NE(service.port(), 0) << service.process().errText();
  const std::string line = service.process().waitForLine(
      [](const std::string& l) { return l.starts_with("Operator console"); });
  EXPECT_EQ(line, "Operator console not started: port " + taken +
                      " cannot be bound (Address already in use).");
  EXPECT_FALSE(fs::exists(runtime.consoleFile()));
  // The print service answers on.
  const auto answer = call(service.port(), requestText("GET", "/status", service.keyHeader()));
  EXPECT_EQ(answer.result_int(), 200);
}

// The Settings tab's Apply Changes over the console: the public API moves, and the state and its
// event stream follow.
TEST(WebConsoleProcess, ApplyingAPortMovesThePublicApi) {
  RuntimeFolder runtime;
  std::map<std::string, std::string> env{{"TOVRA_CONSOLE_PORT", "0"},
                                         {"XDG_RUNTIME_DIR", runtime.path.string()}};
  Headless service({}, env);
  ASSERT_NE(service.port(), 0) << service.process().errText();
  const unsigned short port = consolePort(service.process());
  ASSERT_NE(port, 0) << service.process().outText();
  int status = -1;
  const std::string url = runTovra({"--console-url"}, env, &status);
  const std::string token = url.substr(url.find('#') + 1, 64);
  const std::string session =
      field(call(port, post(port, "/api/session", "X-Tovra-Login-Token: " + token)), "session");
  const std::string host = "127.0.0.1:" + std::to_string(port);
  auto send = [&](const std::string& method, const std::string& target, const std::string& body) {
    return call(port, method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" +
                          host + "\r\nX-Tovra-Console: " + session + "\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  };

  struct Case {
    std::string body;
    unsigned status;
    std::string tone;
  };
  const Case refused[] = {
      {R"({"port":"1024"})", 200, "error"},
      {R"({"port":"port"})", 200, "error"},
      {R"({"port":4547})", 400, ""},
      {"not json", 400, ""},
  };
  for (const auto& c : refused) {
    const auto answer = send("POST", "/api/port", c.body);
    EXPECT_EQ(answer.result_int(), c.status) << c.body;
    if (!c.tone.empty()) {
      EXPECT_EQ(field(answer, "tone"), c.tone) << c.body;
    }
  }
  // Refused, the service stays where it was.
  EXPECT_EQ(call(service.port(), requestText("GET", "/status", service.keyHeader())).result_int(),
            200);

  // The page's event stream: the state at once, then each change as it comes; a session's only.
  EXPECT_EQ(
      call(port, "GET /api/events HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n")
          .result_int(),
      401);
  RawConnection events(port);
  ASSERT_TRUE(events.send("GET /api/events HTTP/1.1\r\nHost: " + host +
                          "\r\nX-Tovra-Console: " + session + "\r\n\r\n"));
  const std::string first = events.readUntil("}\n");
  EXPECT_NE(first.find("Transfer-Encoding: chunked"), std::string::npos) << first;
  EXPECT_NE(first.find(R"("serverInfo":"Tovra SaaS Engine running on port )" +
                       std::to_string(service.port()) + R"(")"),
            std::string::npos)
      << first;

  const unsigned short moved = closedPort();
  const auto applied = send("POST", "/api/port", R"({"port":")" + std::to_string(moved) + R"("})");
  EXPECT_EQ(applied.result_int(), 200);
  EXPECT_EQ(field(applied, "message"),
            "Restarting server on port " + std::to_string(moved) + "...");
  const std::string running = "Tovra SaaS Engine running on port " + std::to_string(moved);
  std::string followed = events.readUntil(R"("serverInfo":")" + running + R"(")");
  EXPECT_TRUE(followed.ends_with(running + "\"")) << followed;
  followed += events.readUntil("}");
  EXPECT_NE(followed.find(R"("port":)" + std::to_string(moved)), std::string::npos) << followed;
  std::string serverInfo;
  for (int i = 0; i < 100 && serverInfo != running; ++i) {
    serverInfo = field(send("GET", "/api/state", ""), "serverInfo");
    if (serverInfo != running) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(serverInfo, running);
  EXPECT_EQ(call(moved, requestText("GET", "/status", service.keyHeader())).result_int(), 200);

  const auto refreshed = send("POST", "/api/refresh", "");
  EXPECT_EQ(refreshed.result_int(), 200);
  EXPECT_TRUE(boost::json::parse(refreshed.body()).as_object().at("printers").is_array());

  // An open event stream does not hold the agent at exit.
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(service.process().stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(2));
  events.readToClose(std::chrono::seconds(1));
  EXPECT_TRUE(events.closedByServer());
}

// `tovra --open-console` hands the browser opener a login token and nothing else: the opener's
// command line (which every user of the machine can read) holds neither the secret nor a
// session, and the token it holds is spent once the page has used it. No log line of either
// process holds any of them.
TEST(WebConsoleProcess, TheOpenerSeesOnlyALoginTokenAndNoLogHoldsASecret) {
  RuntimeFolder runtime;
  std::map<std::string, std::string> env{{"TOVRA_CONSOLE_PORT", "0"},
                                         {"XDG_RUNTIME_DIR", runtime.path.string()}};
  Headless service({}, env);
  ASSERT_NE(service.port(), 0) << service.process().errText();
  const unsigned short port = consolePort(service.process());
  ASSERT_NE(port, 0) << service.process().outText();
  const auto file = web::readConsoleFile(runtime.consoleFile());
  ASSERT_TRUE(file);

  // A browser opener first on the PATH that keeps its own command line.
  const fs::path bin = runtime.path / "bin";
  const fs::path seen = runtime.path / "opener-command-line";
  fs::create_directories(bin);
  {
    std::ofstream opener(bin / "xdg-open");
    opener << "#!/bin/sh\ntr '\\0' '\\n' </proc/$$/cmdline >'" << seen.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  auto openerEnv = env;
  openerEnv["PATH"] = bin.string() + ":" + std::getenv("PATH");
  ChildProcess opening(TOVRA_BINARY, {"--open-console"}, openerEnv);
  ASSERT_EQ(opening.wait(), 0) << opening.errText();

  std::ifstream in(seen);
  const std::string commandLine((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::smatch match;
  const std::regex url("\\nhttp://127\\.0\\.0\\.1:" + std::to_string(port) +
                       "/#([0-9a-f]{64})\\n$");
  ASSERT_TRUE(std::regex_search(commandLine, match, url)) << commandLine;
  const std::string token = match[1];

  // The page's turn: the token gets a session, once.
  const auto opened = call(port, post(port, "/api/session", "X-Tovra-Login-Token: " + token));
  ASSERT_EQ(opened.result_int(), 200) << opened.body();
  const std::string session = field(opened, "session");
  EXPECT_EQ(call(port, post(port, "/api/session", "X-Tovra-Login-Token: " + token)).result_int(),
            401);
  const std::string host = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(call(port, "GET /api/state HTTP/1.1\r\nHost: " + host +
                           "\r\nX-Tovra-Console: " + session + "\r\nConnection: close\r\n\r\n")
                .result_int(),
            200);
  EXPECT_NE(service.waitForLogLine("200", "/api/state"), "");

  for (const std::string& secret : {file->secret, session})
    EXPECT_EQ(commandLine.find(secret), std::string::npos) << commandLine;
  EXPECT_EQ(service.process().stop(), 0);
  const std::string logs = service.process().outText() + service.process().errText() +
                           opening.outText() + opening.errText();
  for (const std::string& secret : {file->secret, token, session})
    EXPECT_EQ(logs.find(secret), std::string::npos) << logs;
}

// The console's listener takes loopback only: from another machine (the far end of a veth pair,
// in a network namespace of its own) the agent's address answers on the public port but refuses
// the console's. Needs root for the namespaces; skipped otherwise.
TEST(WebConsoleProcess, NoOtherMachineReachesTheConsole) {
  std::string skipped;
  // A network namespace belongs to the thread that makes it and to the processes it starts: this
  // thread and the agent are the machine, a child in a namespace of its own the other machine.
  std::thread([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      skipped = "no network namespace of our own (needs root)";
      return;
    }
    auto run = [](const std::string& command) {
      return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    };
    if (!run("ip link set lo up") || !run("ip link add tovra0 type veth peer name tovra1")) {
      skipped = "no veth interfaces here";
      return;
    }
    ChildProcess other("/usr/bin/unshare", {"--net", "sleep", "120"});
    // The child has its namespace once its own differs from this thread's.
    auto netns = [](const std::string& task) {
      std::error_code ec;
      return fs::read_symlink("/proc/" + task + "/ns/net", ec).string();
    };
    const std::string pid = std::to_string(other.pid());
    for (int i = 0; i < 200 && netns(pid) == netns("thread-self"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(netns(pid), netns("thread-self"));
    const std::string there = "nsenter -t " + pid + " -n ";
    ASSERT_TRUE(run("ip link set tovra1 netns " + pid));
    ASSERT_TRUE(run("ip addr add 192.0.2.1/24 dev tovra0"));
    ASSERT_TRUE(run("ip link set tovra0 up"));
    ASSERT_TRUE(run(there + "ip addr add 192.0.2.2/24 dev tovra1"));
    ASSERT_TRUE(run(there + "ip link set tovra1 up"));

    RuntimeFolder runtime;
    Headless service({}, {{"TOVRA_CONSOLE_PORT", "0"}, {"XDG_RUNTIME_DIR", runtime.path.string()}});
    ASSERT_NE(service.port(), 0) << service.process().errText();
    const unsigned short port = consolePort(service.process());
    ASSERT_NE(port, 0) << service.process().outText();
    auto reaches = [&](unsigned short target) {
      return run(there + "timeout 10 bash -c 'exec 3<>/dev/tcp/192.0.2.1/" +
                 std::to_string(target) + "'");
    };
    EXPECT_TRUE(reaches(service.port())) << "the public port, over the same wire";
    EXPECT_FALSE(reaches(port)) << "the console's port";
    // On the machine itself the console answers.
    EXPECT_EQ(call(port, "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                             "\r\nConnection: close\r\n\r\n")
                  .result_int(),
              401);
    EXPECT_EQ(service.process().stop(), 0);
  }).join();
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace tovra::testing
