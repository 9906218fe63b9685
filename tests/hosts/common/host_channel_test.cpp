#include "hosts/common/host_channel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/printing/channel_error.hpp"
#include "support/console_capture.hpp"
#include "support/run_coroutine.hpp"

namespace tovra::hosts {
namespace {

using printing::ChannelError;
using printing::ChannelMap;
using printing::ChannelValue;
using ::testing::HasSubstr;
using testing::runOn;

const HostSystem kSystem{.subject = "The test system", .object = "the test system"};

// The held methods ignore their arguments, so only the image is filled in; its size is what counts
// towards maxWaitingBytes.
ChannelValue printArgs(std::size_t bytes) {
  ChannelMap args;
  args.set("imageBytes", printing::Bytes(bytes, 0x42));
  return args;
}

// The first bytes of a PNG that declares width x height pixels: enough for its declared size.
ChannelValue pngArgs(std::uint32_t width, std::uint32_t height) {
  ChannelMap args;
  printing::Bytes bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                        0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (const auto value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  args.set("imageBytes", std::move(bytes));
  return args;
}

// Host methods whose prints wait until the test lets them go, and say when they start.
struct HeldPrints {
  std::promise<void> release;
  // Shared, so that several prints can wait for one release, and a print that starts after the
  // release passes straight through. It is initialised from release, so it has to stay declared
  // after it.
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> firstStarted;
  std::atomic<int> started = 0;

  HostMethods methods() {
    const auto answer = [](ChannelValue, HostTask&) -> ChannelValue { return std::string("ok"); };
    return {
        .printerlist = answer,
        .getPaperSizes = answer,
        .printDocument = [this](ChannelValue, HostTask&) -> ChannelValue {
          if (started++ == 0) firstStarted.set_value();
          released.wait();
          return std::string("printed");
        },
        .setDefaultPrinter = answer,
        .getJobStatus = [](ChannelValue, HostTask&) -> ChannelValue { return std::string("job"); },
        .cancelJob = answer};
  }
};

// "code: message" of the host error that `call` throws.
std::string failureOf(const std::function<void()>& call) {
  // Only a ChannelError becomes text. Another exception passes through and fails the test, and a
  // call that returns gives "answered", which matches no expected error.
  try {
    call();
  } catch (const ChannelError& error) {
    return error.what();
  }
  return "answered";
}

// Prints a PNG declaring width x height pixels on a channel of `limits` whose host answers at once:
// "answered" when the host printed it, else "code: message" of the refusal (and nothing printed).
std::string printOfSize(const HostLimits& limits, std::uint32_t width, std::uint32_t height) {
  std::atomic<int> printed = 0;
  const auto answer = [](ChannelValue, HostTask&) -> ChannelValue { return {}; };
  auto channel = makeHostChannel(limits, kSystem,
                                 {.printerlist = answer,
                                  .getPaperSizes = answer,
                                  .printDocument = [&](ChannelValue, HostTask&) -> ChannelValue {
                                    ++printed;
                                    return {};
                                  },
                                  .setDefaultPrinter = answer});
  const auto failure = failureOf([&] {
    testing::runCoroutine(channel->invokeMethod("printDocument", pngArgs(width, height)));
  });
  EXPECT_EQ(printed, failure == "answered" ? 1 : 0) << width << " x " << height;
  return failure;
}

TEST(HostChannelTest, APrintBeyondEitherBoundOfTheBacklogIsRefusedAsBusy) {
  struct Case {
    std::string bound;
    HostLimits limits;
  };
  // One thread: the first print runs, the second waits, the third finds the backlog full.
  const Case cases[] = {
      {"prints", {.threads = 1, .maxWaitingPrints = 1, .maxWaitingBytes = 1000}},
      {"bytes", {.threads = 1, .maxWaitingPrints = 10, .maxWaitingBytes = 150}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bound);
    HeldPrints held;
    auto channel = makeHostChannel(c.limits, kSystem, held.methods());
    asio::io_context io;
    auto guard = asio::make_work_guard(io);
    std::thread loop([&] { io.run(); });

    auto first = asio::co_spawn(io, channel->invokeMethod("printDocument", printArgs(100)),
                                asio::use_future);
    held.firstStarted.get_future().wait();
    auto second = asio::co_spawn(io, channel->invokeMethod("printDocument", printArgs(100)),
                                 asio::use_future);
    const auto refused =
        failureOf([&] { runOn(io, channel->invokeMethod("printDocument", printArgs(100))); });
    EXPECT_THAT(refused, HasSubstr("busy: The printing host is busy: too many prints are waiting "
                                   "for the test system. Nothing was printed"));
    // Calls other than prints are not refused for a full backlog; they wait for the thread.
    auto listed = asio::co_spawn(io, channel->invokeMethod("printerlist", {}), asio::use_future);
    // Questions about jobs have a thread of their own: answered while the print thread is held.
    EXPECT_EQ(runOn(io, channel->invokeMethod("getJobStatus", {})),
              ChannelValue(std::string("job")));

    held.release.set_value();
    EXPECT_EQ(first.get(), ChannelValue(std::string("printed")));
    EXPECT_EQ(second.get(), ChannelValue(std::string("printed")));
    EXPECT_EQ(listed.get(), ChannelValue(std::string("ok")));
    // The backlog came free again.
    EXPECT_EQ(runOn(io, channel->invokeMethod("printDocument", printArgs(100))),
              ChannelValue(std::string("printed")));
    guard.reset();
    loop.join();
  }
}

// A PNG that declares more pixels than the bound is refused before it waits for a thread: the
// print system's filters would rasterise all of them, whatever the size of the file.
TEST(HostChannelTest, AnImageDeclaringMorePixelsThanTheBoundIsRefused) {
  struct Case {
    std::uint64_t megapixels;
    std::uint32_t width, height;
    std::string failure;
  };
  const Case cases[] = {
      {100, 10000, 10000, "answered"},
      {100, 60000, 60000,
       "image-too-large: The image is 60000 x 60000 pixels, more than the 100 megapixels allowed "
       "(TOVRA_MAX_IMAGE_MEGAPIXELS); nothing was printed"},
      {1, 1000, 1000, "answered"},
      {1, 1001, 1000,
       "image-too-large: The image is 1001 x 1000 pixels, more than the 1 megapixels allowed "
       "(TOVRA_MAX_IMAGE_MEGAPIXELS); nothing was printed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printOfSize({.maxImageMegapixels = c.megapixels}, c.width, c.height), c.failure)
        << c.width;
  }

  testing::ConsoleCapture console;
  setenv("TOVRA_MAX_IMAGE_MEGAPIXELS", "7", 1);
  EXPECT_EQ(HostLimits::fromEnvironment().maxImageMegapixels, 7u);
  setenv("TOVRA_MAX_IMAGE_MEGAPIXELS", "0", 1);
  EXPECT_EQ(HostLimits::fromEnvironment().maxImageMegapixels, 100u);
  unsetenv("TOVRA_MAX_IMAGE_MEGAPIXELS");
  EXPECT_EQ(console.err(), std::vector<std::string>{"WARNING - TOVRA_MAX_IMAGE_MEGAPIXELS is not a "
                                                    "whole number from 1 up: using 100."});
}

// The host decodes the picture to lay it onto the page: its decoded pixels (a byte each) count
// in the budget with the image, and a print whose pixels would not fit is refused before any
// decoding, however small its file.
TEST(HostChannelTest, APrintWhoseDecodedPixelsExceedTheBudgetIsRefusedAsBusy) {
  struct Case {
    std::uint32_t width, height;
    std::string failure;
  };
  // 24 bytes of file and 1000 bytes of pixels fit; 1040 do not.
  const Case cases[] = {
      {25, 40, "answered"},
      {26, 40,
       "busy: The printing host is busy: too many prints are waiting for the test system. "
       "Nothing was printed; try again later."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(printOfSize({.maxWaitingBytes = 1024}, c.width, c.height), c.failure) << c.width;
}

TEST(HostChannelTest, UnknownMethodsAndLateAnswersFail) {
  HeldPrints held;
  auto channel =
      makeHostChannel({.deadline = std::chrono::milliseconds(200)}, kSystem, held.methods());
  asio::io_context io;
  auto guard = asio::make_work_guard(io);
  std::thread loop([&] { io.run(); });

  EXPECT_THROW(runOn(io, channel->invokeMethod("printPdf", {})), printing::MethodNotImplemented);
  // A host without the job methods has no handler for them.
  auto withoutJobs = held.methods();
  withoutJobs.cancelJob = {};
  EXPECT_THROW(runOn(io, makeHostChannel({}, kSystem, withoutJobs)->invokeMethod("cancelJob", {})),
               printing::MethodNotImplemented);
  EXPECT_EQ(failureOf([&] { runOn(io, channel->invokeMethod("printDocument", printArgs(1))); }),
            "timeout: The test system did not answer within 200 ms");

  // The late answer is dropped; the loop ends once it has been handed back.
  held.release.set_value();
  guard.reset();
  loop.join();
}

TEST(HostLimitsTest, TheBacklogBoundsComeFromTheEnvironment) {
  struct Case {
    const char* jobs;
    const char* mb;
    std::size_t prints;
    std::size_t bytes;
    std::vector<std::string> warnings;
  };
  const HostLimits defaults;
  const auto warning = [](std::string name, std::size_t fallback) {
    return "WARNING - " + name + " is not a whole number from 1 up: using " +
           std::to_string(fallback) + ".";
  };
  // A valid size is scaled to bytes: "3" becomes 3 << 20 = 3145728. The twenty-digit number is
  // larger than 64 bits can hold and falls back like "0" and "-1", while the valid "16" beside it
  // is still used. The warnings spell out 32 and 256, so a changed default needs these texts
  // changed too.
  std::vector<Case> cases = {
      {nullptr, nullptr, defaults.maxWaitingPrints, defaults.maxWaitingBytes, {}},
      {"4", "3", 4, std::size_t{3} << 20, {}},
      {"0",
       "-1",
       defaults.maxWaitingPrints,
       defaults.maxWaitingBytes,
       {warning("TOVRA_PRINT_QUEUE_JOBS", 32), warning("TOVRA_PRINT_QUEUE_MB", 256)}},
      {"16",
       "99999999999999999999",
       16,
       defaults.maxWaitingBytes,
       {warning("TOVRA_PRINT_QUEUE_MB", 256)}},
  };
#ifndef _WIN32
  // Windows has no empty variables: setting one removes it.
  cases.push_back({"8 jobs",
                   "",
                   defaults.maxWaitingPrints,
                   defaults.maxWaitingBytes,
                   {warning("TOVRA_PRINT_QUEUE_JOBS", 32), warning("TOVRA_PRINT_QUEUE_MB", 256)}});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.jobs ? c.jobs : "unset") + " / " + (c.mb ? c.mb : "unset"));
    c.jobs ? setenv("TOVRA_PRINT_QUEUE_JOBS", c.jobs, 1) : unsetenv("TOVRA_PRINT_QUEUE_JOBS");
    c.mb ? setenv("TOVRA_PRINT_QUEUE_MB", c.mb, 1) : unsetenv("TOVRA_PRINT_QUEUE_MB");
    // A new capture per case, begun before the variables are read, keeps the warnings of one case
    // out of the next.
    testing::ConsoleCapture console;
    auto limits = HostLimits::fromEnvironment();
    EXPECT_EQ(limits.maxWaitingPrints, c.prints);
    EXPECT_EQ(limits.maxWaitingBytes, c.bytes);
    EXPECT_EQ(console.err(), c.warnings);
    EXPECT_TRUE(console.out().empty());
  }
  // The environment belongs to the whole process, so tests that run later would otherwise inherit
  // the last case.
  unsetenv("TOVRA_PRINT_QUEUE_JOBS");
  unsetenv("TOVRA_PRINT_QUEUE_MB");
}

}  // namespace
}  // namespace tovra::hosts
