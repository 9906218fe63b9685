// The app state against a scripted printing host and the real print service.
#include "engine/operator/app_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "operator_fixture.hpp"
#include "support/console_capture.hpp"

namespace tovra::operator_ {
namespace {

using Property = AppState::Property;
using printing::ChannelError;
using printing::ChannelMap;
using printing::Records;
using testing::ConsoleCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::printerRecord;

// The starting list of the fetch and default-printer tests: Alpha is the default and Gamma stands
// at index 2, where the default-printer test looks for the change.
const Records kThree = {printerRecord("Alpha", true), printerRecord("Beta"),
                        printerRecord("Gamma")};

// The notifications of an app state, with what it held at each.
struct Seen {
  // Both vectors grow together, so entry i of `loading` is the flag as it stood when `changes[i]`
  // was announced.
  std::vector<AppState::Changes> changes;
  std::vector<bool> loading;
};

class AppStateTest : public testing::OperatorTest {
 protected:
  // Notifications sent before this call are not recorded, which is why tests fetch their starting
  // list first. The recorder is shared with the callback, so it lives as long as the subscription
  // needs it.
  std::shared_ptr<Seen> watch() {
    auto seen = std::make_shared<Seen>();
    subscriptions_.push_back(app_.subscribe([this, seen](AppState::Changes changes) {
      seen->changes.push_back(changes);
      // Reads the flag from inside the notification, which shows that the state is already updated
      // when its subscribers are told.
      seen->loading.push_back(app_.isLoading());
    }));
    return seen;
  }

  // Starts the print service on `port` with the start-up sequence and waits for its result.
  void startOn(int port, const std::shared_ptr<Seen>& seen) {
    // Two notifications are expected from here: setPort sends one and the stored start result
    // sends the other. The count is taken before setPort, since that one is sent before the loop
    // turns at all.
    const std::size_t before = seen->changes.size();
    app_.setPort(port);
    app_.initServer({});
    ASSERT_TRUE(loop_.runUntil([&] { return seen->changes.size() == before + 2; }));
  }

  // Belongs to the derived class, so the subscriptions end before the base class destroys app_.
  std::vector<Subscription> subscriptions_;
};

TEST_F(AppStateTest, StartsWithTheInitialValues) {
  EXPECT_THAT(app_.printers(), IsEmpty());
  EXPECT_FALSE(app_.isLoading());
  EXPECT_EQ(app_.serverStatus(), "Initializing...");
  EXPECT_EQ(app_.port(), 4545);
  EXPECT_FALSE(app_.isServerRunning());
}

// A fetch notifies twice, loading and then not, whatever its outcome. A host error is an empty
// list (the bridge's line); a failure the bridge lets through keeps the previous list.
struct FetchCase {
  const char* name;
  // Installed after the starting list has been fetched, so it decides the second answer to
  // "printerlist".
  std::function<void(testing::FakePrintingHost&)> script;
  Records expected;
  std::vector<std::string> lines;
};

class FetchPrinters : public AppStateTest, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(FetchPrinters, NotifiesAtItsStartAndItsEnd) {
  fetch(kThree);
  GetParam().script(*host_);
  ConsoleCapture console;
  auto seen = watch();
  bool ended = false;
  app_.fetchPrinters([&] { ended = true; });
  ASSERT_TRUE(loop_.runUntil([&] { return ended; }));

  EXPECT_THAT(seen->loading, ElementsAre(true, false));
  EXPECT_EQ(app_.printers(), GetParam().expected);
  EXPECT_EQ(console.out(), GetParam().lines);
  EXPECT_TRUE(seen->changes[0].contains(Property::IsLoading));
  // The closing notification names Printers just when the list differs: a list with Delta and the
  // empty list do, while a kept kThree does not.
  EXPECT_EQ(seen->changes[1].contains(Property::Printers), GetParam().expected != kThree);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FetchPrinters,
    ::testing::Values(
        FetchCase{"List",
                  [](auto& host) {
                    host.answer("printerlist", testing::listOf({printerRecord("Delta")}));
                  },
                  {printerRecord("Delta")},
                  {}},
        FetchCase{"HostError",
                  [](auto& host) {
                    host.fail("printerlist",
                              ChannelError("HOST_ERROR", "the test host refuses printerlist"));
                  },
                  {},
                  {"Failed to get printers: 'the test host refuses printerlist'."}},
        FetchCase{"NoHandler",
                  [](auto& host) {
                    host.script("printerlist", [](const auto&) -> printing::ChannelValue {
                      throw printing::MethodNotImplemented("printerlist");
                    });
                  },
                  kThree,
                  {"Error fetching printers: No implementation found for method printerlist on "
                   "channel tovra/printing"}},
        FetchCase{"WrongShape",
                  [](auto& host) { host.answer("printerlist", "not a list"); },
                  kThree,
                  {"Error fetching printers: Unexpected answer to \"printerlist\": expected a "
                   "list of maps, got string"}}),
    [](const auto& info) { return info.param.name; });

// Both requests are held so that the test picks the order of completion. The list is whatever
// answer came last, even when it belongs to the earlier fetch: "Second" is stored and then
// replaced by "First".
TEST_F(AppStateTest, OverlappingFetchesEndWithTheLastToComplete) {
  host_->hold("printerlist");
  auto seen = watch();
  int ended = 0;
  app_.fetchPrinters([&] { ++ended; });
  app_.fetchPrinters([&] { ++ended; });
  ASSERT_TRUE(loop_.runUntil([&] { return host_->heldCalls() == 2; }));
  // Each start notifies, although the second finds the flag already true; with one more for each
  // end the total below is four.
  EXPECT_EQ(seen->changes.size(), 2u);
  EXPECT_TRUE(app_.isLoading());

  // The second fetch ends first: the flag turns false although the first still runs.
  host_->release(1, testing::listOf({printerRecord("Second")}));
  ASSERT_TRUE(loop_.runUntil([&] { return ended == 1; }));
  EXPECT_FALSE(app_.isLoading());
  EXPECT_EQ(app_.printers(), Records{printerRecord("Second")});

  host_->release(0, testing::listOf({printerRecord("First")}));
  ASSERT_TRUE(loop_.runUntil([&] { return ended == 2; }));
  EXPECT_EQ(app_.printers(), Records{printerRecord("First")});
  EXPECT_EQ(seen->changes.size(), 4u);
}

// "Set as Default": only a true answer fetches the list again (two notifications); a false answer
// or a host error changes nothing and notifies no one; a failure the bridge lets through also
// reaches the caller.
struct DefaultCase {
  const char* name;
  std::function<void(testing::FakePrintingHost&)> script;
  bool fetches;
  bool fails;
};

class SetDefaultPrinter : public AppStateTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(SetDefaultPrinter, FetchesOnlyWhenTheHostMadeItTheDefault) {
  fetch(kThree);
  GetParam().script(*host_);
  // The host moves the default when it says it did.
  auto printers = kThree;
  printers[0].set("isDefault", false);
  printers[2].set("isDefault", true);
  // Prepared even for the cases that must not fetch: a wrong fetch would then show Gamma as the
  // default and fail the last check.
  host_->answer("printerlist", testing::listOf(printers));
  auto seen = watch();

  bool done = false;
  std::exception_ptr error;
  app_.setDefaultPrinter("Gamma", [&](std::exception_ptr e) {
    error = e;
    done = true;
  });
  ASSERT_TRUE(loop_.runUntil([&] { return done; }));

  const auto requests = callsOf("setDefaultPrinter");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].args, printing::ChannelValue(ChannelMap{{"printerName", "Gamma"}}));
  EXPECT_EQ(bool(error), GetParam().fails);
  // The starting fetch already made one "printerlist" call, so a count of two means that the
  // answer led to a new fetch and a count of one means that it did not.
  EXPECT_EQ(callsOf("printerlist").size(), GetParam().fetches ? 2u : 1u);
  EXPECT_EQ(seen->changes.size(), GetParam().fetches ? 2u : 0u);
  EXPECT_EQ(*app_.printers()[2].find("isDefault"), printing::ChannelValue(GetParam().fetches));
}

// With no script at all the call finds no handler, which counts as a failure the bridge lets
// through, as does an answer that is not a bool.
INSTANTIATE_TEST_SUITE_P(
    Answers, SetDefaultPrinter,
    ::testing::Values(
        DefaultCase{"MadeDefault", [](auto& host) { host.answer("setDefaultPrinter", true); }, true,
                    false},
        DefaultCase{"HostSaysNo", [](auto& host) { host.answer("setDefaultPrinter", false); },
                    false, false},
        DefaultCase{"HostError",
                    [](auto& host) {
                      host.fail("setDefaultPrinter", ChannelError("HOST_ERROR", "refused"));
                    },
                    false, false},
        DefaultCase{"NoHandler", [](auto&) {}, false, true},
        DefaultCase{"WrongShape",
                    [](auto& host) { host.answer("setDefaultPrinter", "not a bool"); }, false,
                    true}),
    [](const auto& info) { return info.param.name; });

TEST_F(AppStateTest, SetServerInfoAndSetPortNotifyOnce) {
  auto seen = watch();
  app_.setServerInfo("Tovra SaaS Engine running on port 4545", true);
  ASSERT_EQ(seen->changes.size(), 1u);
  EXPECT_EQ(seen->changes[0],
            (AppState::Changes{Property::ServerStatus, Property::IsServerRunning}));
  EXPECT_TRUE(app_.isServerRunning());
  app_.setPort(8080);
  ASSERT_EQ(seen->changes.size(), 2u);
  EXPECT_EQ(seen->changes[1], AppState::Changes{Property::Port});
  EXPECT_EQ(app_.port(), 8080);

  // Storing what is held already still notifies once, naming nothing.
  app_.setPort(8080);
  app_.setServerInfo("Tovra SaaS Engine running on port 4545", true);
  ASSERT_EQ(seen->changes.size(), 4u);
  EXPECT_TRUE(seen->changes[2].empty());
  EXPECT_TRUE(seen->changes[3].empty());
}

TEST_F(AppStateTest, InitServerStoresTheStartResult) {
  auto seen = watch();
  // startOn passes an empty function as the root check, and the result is stored all the same.
  // Port 0 lets the system pick a free port, so the test matches the start of the status text
  // instead of a number.
  startOn(0, seen);
  EXPECT_TRUE(app_.isServerRunning());
  EXPECT_THAT(app_.serverStatus(), ::testing::StartsWith("Tovra SaaS Engine running on port "));

  // A restart whose bind fails after a successful start.
  asio::io_context io;
  // Binding to port 0 and listening occupies a port chosen by the system. The acceptor has to stay
  // in scope until the restart has tried that port, or the port would be free again.
  asio::ip::tcp::acceptor taken(io, {asio::ip::tcp::v4(), 0});
  const int port = taken.local_endpoint().port();
  startOn(port, seen);
  EXPECT_FALSE(app_.isServerRunning());
  EXPECT_THAT(app_.serverStatus(), ::testing::StartsWith("Error: Port " + std::to_string(port) +
                                                         " is already in use ("));
  EXPECT_THAT(app_.serverStatus(), ::testing::EndsWith(")."));
}

TEST_F(AppStateTest, InitServerDropsTheResultWhenTheRootIsGone) {
  auto seen = watch();
  app_.setPort(0);
  bool rootThere = true;
  app_.initServer([&] { return rootThere; });
  // initServer posts its work and the loop has not been turned yet, so the root is gone before the
  // result can arrive.
  rootThere = false;
  // Runs of the start-up never overlap, so once the second result is in, the first one has long
  // been delivered, or dropped.
  app_.initServer([] { return true; });
  // The two are setPort's and the second start's; a delivered result of the first start would make
  // a third.
  ASSERT_TRUE(loop_.runUntil([&] { return seen->changes.size() == 2; }));
  loop_.runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(seen->changes.size(), 2u);
  EXPECT_TRUE(app_.isServerRunning());
}

TEST_F(AppStateTest, AResultForAStateThatIsGoneIsDropped) {
  host_->hold("printerlist");
  {
    AppState gone(loop_);
    // The callback fails the test if it runs at all, so the result has to be dropped along with
    // the state it was meant for.
    gone.fetchPrinters([] { ADD_FAILURE() << "a fetch of a state that is gone ended"; });
    // The state is destroyed once the request has reached the host, not before, so an answer is
    // really pending when it goes.
    ASSERT_TRUE(loop_.runUntil([&] { return host_->heldCalls() == 1; }));
  }
  host_->release(0, testing::listOf(kThree));
  // There is no event to wait for, so the loop is turned for a fixed time in which a wrongly
  // delivered answer would show.
  loop_.runFor(std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace tovra::operator_
