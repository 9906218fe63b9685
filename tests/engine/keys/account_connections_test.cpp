// Key checks share kept connections to the account server, never more than the calls that may
// run at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/keys/server_service.hpp"
#include "support/account_server.hpp"
#include "support/key_maker.hpp"

namespace tovra {
namespace {

using namespace std::chrono_literals;
using net::connectivity::Kind;

TEST(AccountConnections, AHundredConcurrentChecksUseNoMoreConnectionsThanTheCallBound) {
  testing::AccountServerFixture server;
  server.acceptTokens({"abc"});
  const testing::KeyMaker maker;
  keys::AccountSettings settings{maker.appKey, server.host(), server.caFile()};
  settings.concurrentCalls = 4;
  const keys::ServerService service(
      settings,
      []() -> asio::awaitable<std::vector<Kind>> { co_return std::vector{Kind::ethernet}; }, 10s);
  ASSERT_EQ(service.callBound(), 4u);

  asio::io_context io;
  std::vector<keys::KeyCheck> checks;
  const auto wave = [&](const std::string& key, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      asio::co_spawn(io, service.validateAPIKey(key),
                     [&](std::exception_ptr, keys::KeyCheck check) { checks.push_back(check); });
    io.restart();
    io.run();
  };
  wave(maker.forToken("abc"), 100);
  ASSERT_EQ(checks.size(), 100u);
  EXPECT_EQ(std::count(checks.begin(), checks.end(), keys::KeyCheck::confirmed), 100);
  EXPECT_EQ(server.received().size(), 100u);
  EXPECT_LE(server.mostOpen(), 4u);
  EXPECT_LE(server.accepted(), 4u);

  // The kept connections carry the next wave, each check answered on its own.
  checks.clear();
  wave(maker.forToken("other"), 100);
  EXPECT_EQ(std::count(checks.begin(), checks.end(), keys::KeyCheck::refused), 100);
  EXPECT_LE(server.accepted(), 4u);
}

}  // namespace
}  // namespace tovra
