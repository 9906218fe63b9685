// The system's connectivity query against interfaces that change between queries, in a network
// namespace of the test's own (needs root; skipped otherwise).
#include "engine/net/connectivity.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "support/run_coroutine.hpp"

namespace tovra::net::connectivity {
namespace {

using testing::runCoroutine;

TEST(SystemConnectivity, EachQueryFollowsTheInterfacesChanges) {
  std::string skipped;
  // A network namespace belongs to the thread that makes it, and to the programs it starts; it
  // disappears with its last user, together with the interfaces made in it.
  std::thread([&] {
    if (unshare(CLONE_NEWNET) != 0) {
      skipped = "no network namespace of our own (needs root)";
      return;
    }
    auto run = [](const std::string& command) {
      return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    };
    const Query query = systemQuery();
    auto isOnline = [&] { return online(runCoroutine(query())); };

    // Only the loopback interface, which never counts.
    EXPECT_FALSE(isOnline());
    EXPECT_FALSE(isOnline());
    if (!run("ip link add tovra0 type veth peer name tovra1")) {
      skipped = "no veth interfaces here";
      return;
    }
    EXPECT_FALSE(isOnline()) << "an interface that is down";
    ASSERT_TRUE(run("ip link set tovra0 up"));
    EXPECT_FALSE(isOnline()) << "an interface without an address";
    ASSERT_TRUE(run("ip addr add 192.0.2.1/24 dev tovra0"));
    EXPECT_TRUE(isOnline());
    EXPECT_TRUE(isOnline());
    ASSERT_TRUE(run("ip link set tovra0 down"));
    EXPECT_FALSE(isOnline());
    ASSERT_TRUE(run("ip link set tovra0 up"));
    EXPECT_TRUE(isOnline());
    ASSERT_TRUE(run("ip addr del 192.0.2.1/24 dev tovra0"));
    EXPECT_FALSE(isOnline());
    ASSERT_TRUE(run("ip -6 addr add 2001:db8::1/64 dev tovra0 nodad"));
    EXPECT_TRUE(isOnline());
    ASSERT_TRUE(run("ip link del tovra0"));
    EXPECT_FALSE(isOnline());
  }).join();
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace tovra::net::connectivity
