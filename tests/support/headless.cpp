#include "support/headless.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace tovra::testing {

ChildProcess::ChildProcess(std::string program, std::vector<std::string> args,
                           std::map<std::string, std::string> env) {
  int outPipe[2];
  int errPipe[2];
  // Close-on-exec keeps these descriptors out of other programs started meanwhile; a stray copy of
  // a write end would keep the reader from ever seeing end of file.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");

  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    auto eq = text.find('=');
    if (eq != std::string::npos) merged[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (auto& [name, value] : env) {
    if (value.empty())
      merged.erase(name);
    else
      merged[name] = value;
  }
  std::vector<std::string> envText;
  for (auto& [name, value] : merged)
    envText.push_back(name + "=" + value);
  // The pointers refer into envText, so that vector must be complete first: growing it could move
  // the strings. All of this is built before fork, since the child of a threaded process should
  // not allocate.
  std::vector<char*> envp;
  for (auto& text : envText)
    envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& text : argvText)
    argv.push_back(text.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The copies made by dup2 do not inherit close-on-exec, so 1 and 2 stay open in the new
    // program while the original pipe ends close.
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
  }
  // The parent must drop its write ends, or the readers would not get end of file when the child
  // exits.
  close(outPipe[1]);
  close(errPipe[1]);
  outReader_ = std::thread([this, fd = outPipe[0]] { readLoop(fd, true); });
  errReader_ = std::thread([this, fd = errPipe[0]] { readLoop(fd, false); });
}

ChildProcess::~ChildProcess() {
  // The child has to be gone before the joins, because the readers block until the pipes close.
  if (exitStatus_ < 0) stop(SIGKILL);
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
}

void ChildProcess::readLoop(int fd, bool isOut) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    if (isOut) {
      outPartial_.append(buffer, static_cast<std::size_t>(n));
      std::size_t pos;
      while ((pos = outPartial_.find('\n')) != std::string::npos) {
        outLines_.push_back(outPartial_.substr(0, pos));
        outPartial_.erase(0, pos + 1);
      }
    } else {
      err_.append(buffer, static_cast<std::size_t>(n));
    }
    changed_.notify_all();
  }
  close(fd);
  std::lock_guard lock(mutex_);
  (isOut ? outClosed_ : errClosed_) = true;
  changed_.notify_all();
}

std::string ChildProcess::waitForLine(const std::function<bool(const std::string&)>& match,
                                      std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Each call starts again from the first line, so output printed before the call can match too.
  // `match` runs with the mutex held and must not call back into this object.
  std::size_t checked = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (; checked < outLines_.size(); ++checked) {
      if (match(outLines_[checked])) return outLines_[checked];
    }
    if (outClosed_) return {};
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return {};
  }
}

std::vector<std::string> ChildProcess::outLines() {
  std::lock_guard lock(mutex_);
  return outLines_;
}

std::string ChildProcess::outText() {
  std::lock_guard lock(mutex_);
  std::string text;
  for (auto& line : outLines_)
    text += line + "\n";
  return text + outPartial_;
}

std::string ChildProcess::errText() {
  std::lock_guard lock(mutex_);
  return err_;
}

int ChildProcess::reap(std::chrono::milliseconds timeout) {
  if (exitStatus_ >= 0) return exitStatus_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // What the process wrote before it ended is read by the reader threads; it is all there
      // once they have seen both pipes close.
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, std::chrono::seconds(5), [this] { return outClosed_ && errClosed_; });
      return exitStatus_;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    usleep(10'000);
  }
}

int ChildProcess::stop(int signal, std::chrono::milliseconds timeout) {
  if (exitStatus_ >= 0) return exitStatus_;
  kill(pid_, signal);
  int status = reap(timeout);
  // A child that outlasts the timeout is killed, and -1 tells the caller it did not stop on
  // `signal`.
  if (status < 0) {
    kill(pid_, SIGKILL);
    reap(std::chrono::seconds(5));
    return -1;
  }
  return status;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  return reap(timeout);
}

Headless::Headless(std::vector<std::string> extraArgs, std::map<std::string, std::string> env)
    : account_(std::make_unique<AccountServerFixture>()) {
  account_->acceptTokens({kToken});
  // try_emplace leaves the caller's entries alone, even an empty one, which makes ChildProcess
  // remove the variable.
  env.try_emplace("TOVRA_APP_KEY", keys_.appKey);
  env.try_emplace("TOVRA_ACCOUNT_HOST", account_->host());
  env.try_emplace("TOVRA_ACCOUNT_CA_FILE", account_->caFile());
  keyHeader_ = "x-api-key: " + keys_.forToken(kToken) + "\r\n";

  std::vector<std::string> args{"--headless"};
  bool hasPort = false;
  for (auto& arg : extraArgs)
    hasPort = hasPort || arg == "--port";
  if (!hasPort) args.insert(args.end(), {"--port", "0"});
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  process_ = std::make_unique<ChildProcess>(TOVRA_BINARY, std::move(args), std::move(env));

  // Waiting for "Error" as well ends the wait at once on a failed start; port_ then stays 0 and
  // statusLine_ holds the message.
  statusLine_ = process_->waitForLine([](const std::string& line) {
    return line.starts_with("Tovra SaaS Engine running on port ") || line.starts_with("Error");
  });
  const std::string prefix = "Tovra SaaS Engine running on port ";
  if (statusLine_.starts_with(prefix))
    port_ = static_cast<unsigned short>(std::stoi(statusLine_.substr(prefix.size())));
}

Headless::~Headless() = default;

std::string Headless::waitForLogLine(const std::string& status, const std::string& pathAndQuery) {
  // Status "200" and path "/a?b=1" look for a line ending in " [200] /a?b=1".
  const std::string ending = " [" + status + "] " + pathAndQuery;
  return process_->waitForLine([&](const std::string& line) { return line.ends_with(ending); },
                               std::chrono::seconds(5));
}

}  // namespace tovra::testing
