// Starts `tovra --headless` as a child process and watches its output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/account_server.hpp"
#include "support/key_maker.hpp"

namespace tovra::testing {

class ChildProcess {
 public:
  // Runs `program` with `args`; `env` entries are added to (or replace those of) this
  // process's environment; an empty value removes the variable.
  ChildProcess(std::string program, std::vector<std::string> args,
               std::map<std::string, std::string> env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until a line of standard output satisfies `match`; returns it, or "" on time-out or
  // when the process has ended.
  std::string waitForLine(const std::function<bool(const std::string&)>& match,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::vector<std::string> outLines();
  std::string errText();
  std::string outText();

  // Sends `signal` and waits for the exit; returns the exit status (or 128 + signal).
  int stop(int signal = 15, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits for the process to end by itself; -1 on time-out.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  pid_t pid() const { return pid_; }

 private:
  void readLoop(int fd, bool isOut);
  int reap(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int exitStatus_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> outLines_;
  std::string outPartial_;
  std::string err_;
  bool outClosed_ = false;
  bool errClosed_ = false;
  std::thread outReader_;
  std::thread errReader_;
};

// `tovra --headless --port 0` (or the given arguments); waits for the status line. Unless `env`
// says otherwise, the service confirms keys with a local account server that accepts one token,
// and keyHeader() carries a key for it.
class Headless {
 public:
  explicit Headless(std::vector<std::string> extraArgs = {},
                    std::map<std::string, std::string> env = {});
  ~Headless();
  unsigned short port() const { return port_; }
  const std::string& statusLine() const { return statusLine_; }
  // Header lines ("name: value\r\n") that let a request pass the API key gate.
  std::string keyHeader() const { return keyHeader_; }
  ChildProcess& process() { return *process_; }
  AccountServerFixture& account() { return *account_; }
  const KeyMaker& keys() const { return keys_; }
  // Waits for the request log line of `pathAndQuery` with `status`; "" when none comes.
  std::string waitForLogLine(const std::string& status, const std::string& pathAndQuery);

  static constexpr const char* kToken = "headless-test-token";

 private:
  std::unique_ptr<AccountServerFixture> account_;
  KeyMaker keys_;
  std::unique_ptr<ChildProcess> process_;
  std::string statusLine_;
  std::string keyHeader_;
  unsigned short port_ = 0;
};

}  // namespace tovra::testing
