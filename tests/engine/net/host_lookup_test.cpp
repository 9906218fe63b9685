// Name lookups on the pool: each bound by its caller's deadline, none waiting for another.
#include "engine/net/host_lookup.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "support/run_coroutine.hpp"

namespace tovra {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::runCoroutine;

// A resolver for which the name "slow" blocks until released; any other name answers 127.0.0.1
// at once. It records every name it was asked for, and on destruction waits until no pool thread
// is inside it any more.
struct GatedResolver {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int inside = 0;
  std::multiset<std::string> asked;

  ~GatedResolver() {
    release();
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return inside == 0; });
  }

  net::HostLookups::Resolver resolver() {
    return [this](const std::string& host, const std::string& port) {
      std::unique_lock lock(mutex);
      ++inside;
      asked.insert(host);
      if (host == "slow") changed.wait(lock, [&] { return released; });
      --inside;
      changed.notify_all();
      net::LookupResult result;
      result.endpoints.emplace_back(asio::ip::make_address("127.0.0.1"),
                                    static_cast<unsigned short>(std::stoi(port)));
      return result;
    };
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  std::size_t timesAsked(const std::string& host) {
    std::lock_guard lock(mutex);
    return asked.count(host);
  }
};

TEST(HostLookups, TheSystemResolverFindsLocalNamesAndFailsOnUnknownOnes) {
  net::HostLookups lookups(2);
  const auto deadline = Clock::now() + 10s;
  const auto local = runCoroutine(lookups.resolve("localhost", "8080", deadline));
  ASSERT_FALSE(local.error) << local.error.message();
  ASSERT_FALSE(local.endpoints.empty());
  for (const auto& endpoint : local.endpoints) {
    EXPECT_TRUE(endpoint.address().is_loopback()) << endpoint;
    EXPECT_EQ(endpoint.port(), 8080);
  }
  const auto address = runCoroutine(lookups.resolve("::1", "443", deadline));
  ASSERT_EQ(address.endpoints.size(), 1u);
  EXPECT_EQ(address.endpoints[0], asio::ip::tcp::endpoint(asio::ip::make_address("::1"), 443));

  const auto unknown = runCoroutine(lookups.resolve("no-such-host.invalid", "80", deadline));
  EXPECT_TRUE(unknown.error);
  EXPECT_TRUE(unknown.endpoints.empty());
}

TEST(HostLookups, ASlowLookupHoldsUpNoOtherAndEndsAtItsCallersDeadline) {
  GatedResolver gate;
  {
    net::HostLookups lookups(2, gate.resolver());
    asio::io_context io;
    net::LookupResult slow, fast;
    Clock::duration slowTook{}, fastTook{};
    const auto started = Clock::now();
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          slow = co_await lookups.resolve("slow", "80", Clock::now() + 300ms);
          slowTook = Clock::now() - started;
        },
        asio::detached);
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          fast = co_await lookups.resolve("fast", "80", Clock::now() + 5s);
          fastTook = Clock::now() - started;
        },
        asio::detached);
    io.run();

    EXPECT_FALSE(fast.error) << fast.error.message();
    EXPECT_EQ(fast.endpoints.size(), 1u);
    EXPECT_LT(fastTook, 200ms);
    EXPECT_EQ(slow.error, asio::error::timed_out);
    EXPECT_GE(slowTook, 300ms);
    EXPECT_LT(slowTook, 2s);
  }
  // The late answer has no one to go to; the pool and the loop are gone by now.
  gate.release();
}

TEST(HostLookups, ALookupWhoseCallerHasGoneIsNeverStarted) {
  GatedResolver gate;
  net::HostLookups lookups(1, gate.resolver());
  // The only thread is taken by a lookup that outlives its caller.
  EXPECT_EQ(runCoroutine(lookups.resolve("slow", "80", Clock::now() + 100ms)).error,
            asio::error::timed_out);
  // This one waits for a thread and runs out of time first.
  EXPECT_EQ(runCoroutine(lookups.resolve("queued", "80", Clock::now() + 100ms)).error,
            asio::error::timed_out);
  gate.release();

  const auto next = runCoroutine(lookups.resolve("next", "80", Clock::now() + 5s));
  EXPECT_FALSE(next.error) << next.error.message();
  EXPECT_EQ(gate.timesAsked("queued"), 0u);
  EXPECT_EQ(gate.timesAsked("next"), 1u);
}

}  // namespace
}  // namespace tovra
