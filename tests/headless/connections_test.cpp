// How many connections the service holds open, tried as a crowd of clients would: keep-alive
// connections past the bound, busy ones at it, and a process out of descriptors.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/headless.hpp"
#include "support/process_usage.hpp"
#include "support/raw_http.hpp"

namespace tovra::testing {
namespace {

const std::string kPreflight = "OPTIONS /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// A connection that has been answered one preflight and is now idle.
std::unique_ptr<RawConnection> answeredConnection(unsigned short port) {
  auto connection = std::make_unique<RawConnection>(port);
  connection->send(kPreflight);
  const std::string head = connection->readUntil("\r\n\r\n");
  EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
  return connection;
}

// Waits until the process holds at most `most` descriptors; returns how many it holds.
std::size_t settledDescriptors(pid_t pid, std::size_t most) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::size_t open = openDescriptors(pid);
  while (open > most && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    open = openDescriptors(pid);
  }
  return open;
}

TEST(HeadlessConnections, AtTheBoundTheIdlestGoesAndBusyOnesAreNotCut) {
  constexpr std::size_t kBound = 8;
  Headless service({}, {{"TOVRA_MAX_CONNECTIONS", std::to_string(kBound)}});
  ASSERT_NE(service.port(), 0) << service.statusLine() << service.process().errText();
  const pid_t pid = service.process().pid();
  const std::size_t base = openDescriptors(pid);

  // Keep-alive clients beyond the bound: each new one closes the connection idle longest.
  std::vector<std::unique_ptr<RawConnection>> clients;
  for (int i = 0; i < 40; ++i)
    clients.push_back(answeredConnection(service.port()));
  EXPECT_LE(openDescriptors(pid), base + kBound);
  for (std::size_t i = 0; i < clients.size(); ++i) {
    const bool kept = i >= clients.size() - kBound;
    if (kept) {
      clients[i]->send(kPreflight);
      EXPECT_TRUE(clients[i]->readUntil("\r\n\r\n").starts_with("HTTP/1.1 200 OK")) << i;
    } else {
      clients[i]->readToClose(std::chrono::seconds(2));
      EXPECT_TRUE(clients[i]->closedByServer()) << i;
    }
  }
  clients.clear();
  ASSERT_LE(settledDescriptors(pid, base), base);

  // Connections in the middle of a head are busy: none of them is cut off for a newcomer, which
  // waits until one of them is answered and turns idle.
  std::vector<std::unique_ptr<RawConnection>> busy;
  for (std::size_t i = 0; i < kBound; ++i) {
    busy.push_back(std::make_unique<RawConnection>(service.port()));
    busy.back()->send("OPTIONS /status HTTP/1.1\r\n");
  }
  ASSERT_LE(settledDescriptors(pid, base + kBound), base + kBound);
  RawConnection newcomer(service.port());
  newcomer.send(kPreflight);
  EXPECT_EQ(newcomer.readUntil("\r\n\r\n", std::chrono::milliseconds(500)), "");
  busy[0]->send("Host: 127.0.0.1\r\n\r\n");
  EXPECT_TRUE(busy[0]->readUntil("\r\n\r\n").starts_with("HTTP/1.1 200 OK"));
  EXPECT_TRUE(newcomer.readUntil("\r\n\r\n").starts_with("HTTP/1.1 200 OK"));
  for (std::size_t i = 1; i < kBound; ++i) {
    busy[i]->send("Host: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(busy[i]->readUntil("\r\n\r\n").starts_with("HTTP/1.1 200 OK")) << i;
  }
}

// The soft limit of open files is raised to the hard limit at start. Out of descriptors, every
// accept fails until one is given back: that is logged once a minute, not at every accept.
TEST(HeadlessConnections, RunningOutOfDescriptorsIsLoggedOnce) {
  ChildProcess service("/usr/bin/prlimit",
                       {"--nofile=32:64", TOVRA_BINARY, "--headless", "--port", "0"},
                       {{"TOVRA_MAX_CONNECTIONS", "1000"}});
  const std::string prefix = "Tovra SaaS Engine running on port ";
  const std::string status =
      service.waitForLine([&](const std::string& line) { return line.starts_with(prefix); });
  ASSERT_FALSE(status.empty()) << service.errText();
  const auto port = static_cast<unsigned short>(std::stoi(status.substr(prefix.size())));

  std::ifstream limits("/proc/" + std::to_string(service.pid()) + "/limits");
  std::string limitsText((std::istreambuf_iterator<char>(limits)), {});
  EXPECT_TRUE(std::regex_search(limitsText, std::regex(R"(Max open files +64 +64 )")))
      << limitsText;

  std::vector<std::unique_ptr<RawConnection>> crowd;
  for (int i = 0; i < 100; ++i)
    crowd.push_back(std::make_unique<RawConnection>(port));
  // Accepts fail and are retried several times a second meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::string errors = service.errText();
  std::size_t entries = 0;
  for (auto at = errors.find("Too many open files"); at != std::string::npos;
       at = errors.find("Too many open files", at + 1))
    ++entries;
  EXPECT_EQ(entries, 1u) << errors;

  // Once the crowd leaves, the service serves again.
  crowd.clear();
  auto answers = exchange(port, kPreflight);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result_int(), 200);
}

}  // namespace
}  // namespace tovra::testing
