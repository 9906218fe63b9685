#include "hosts/common/host_channel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/printing/channel_error.hpp"
#include "engine/settings/whole_number.hpp"
#include "hosts/common/host_task.hpp"
#include "hosts/common/image_format.hpp"

namespace tovra::hosts {
namespace {

using printing::ChannelMap;
using printing::ChannelValue;

// A bound of the host, in `unit`s: a whole number from 1 up from the environment
// variable `name`, where an empty variable is refused too; `fallback` when unset or not such a
// number, with a "WARNING - " line on standard error for the latter.
std::size_t countSetting(const char* name, std::size_t fallback, std::size_t unit = 1) {
  const auto count = settings::wholeNumberFromEnvironment(
      {.name = name,
       .fallback = fallback,
       .most = std::numeric_limits<std::size_t>::max() / unit,
       .emptyIsUnset = false},
      fmt::format("WARNING - {} is not a whole number from 1 up: using {}.", name, fallback));
  return static_cast<std::size_t>(count) * unit;
}

const printing::Bytes* imageOf(const ChannelValue& args) {
  const auto* map = args.get<ChannelMap>();
  const auto* image = map ? map->find("imageBytes") : nullptr;
  return image ? image->get<printing::Bytes>() : nullptr;
}

std::size_t imageSize(const ChannelValue& args) {
  const auto* bytes = imageOf(args);
  return bytes ? bytes->size() : 0;
}

// The bytes a decoded pixel is counted as in the print budget: the host lays the picture onto the
// page itself, from one grey level per pixel.
constexpr std::uint64_t kDecodedBytesPerPixel = 1;

// Refuses an image whose header declares more than `megapixels` million pixels; else the bytes
// its decoded pixels take (0 when the header tells no size: such an image fails to decode).
std::size_t checkDeclaredSize(const ChannelValue& args, std::uint64_t megapixels) {
  const auto* bytes = imageOf(args);
  const auto size = bytes ? declaredImageSize(*bytes) : std::nullopt;
  constexpr std::uint64_t kMega = 1'000'000;
  if (!size) return 0;
  if (megapixels > UINT64_MAX / kMega || size->pixels() <= megapixels * kMega) {
    const auto decoded = size->pixels() > UINT64_MAX / kDecodedBytesPerPixel
                             ? UINT64_MAX
                             : size->pixels() * kDecodedBytesPerPixel;
    return static_cast<std::size_t>(std::min<std::uint64_t>(decoded, SIZE_MAX / 2));
  }
  throw printing::ChannelError(
      "image-too-large",
      fmt::format("The image is {} x {} pixels, more than the {} megapixels allowed "
                  "(TOVRA_MAX_IMAGE_MEGAPIXELS); nothing was printed",
                  size->width, size->height, megapixels));
}

class HostChannel final : public printing::PrintingChannel {
 public:
  HostChannel(HostLimits limits, HostSystem system, HostMethods methods)
      : limits_(limits),
        system_(std::move(system)),
        methods_(std::move(methods)),
        budget_(std::make_shared<printing::PrintBudget>(limits_.maxWaitingPrints,
                                                        limits_.maxWaitingBytes)),
        pool_(limits_.threads),
        jobPool_(limits_.jobThreads) {}

  ~HostChannel() override {
    pool_.join();
    jobPool_.join();
  }

  asio::awaitable<ChannelValue> invokeMethod(std::string method, ChannelValue args) override {
    const HostWork* run = workFor(method);
    if (!run || !*run) throw printing::MethodNotImplemented(method);
    const bool isJobQuestion = run == &methods_.getJobStatus || run == &methods_.cancelJob;

    // Named before the co_await: GCC 12 mishandles temporaries that live across one.
    printing::PrintBudget::Reservation none;
    if (run == &methods_.printDocument)
      co_return co_await invokePrint(std::move(args), std::move(none));
    co_return co_await hostCall(*run, std::move(args), std::move(none),
                                isJobQuestion ? jobPool_ : pool_);
  }

  // A print waits for a thread with its image; beyond the budget's bounds it is refused now
  // rather than held in memory.
  printing::PrintBudget::Reservation reservePrint(std::size_t bytes) override {
    auto reservation = budget_->reserve(bytes);
    if (!reservation) throw busy();
    return std::move(*reservation);
  }

  void growPrint(printing::PrintBudget::Reservation& reservation, std::size_t bytes) override {
    if (!reservation.growTo(bytes)) throw busy();
  }

  asio::awaitable<ChannelValue> invokePrint(
      ChannelValue args, printing::PrintBudget::Reservation reservation) override {
    // The room of a print is its image and its decoded pixels, refused before anything decodes.
    const std::size_t room = imageSize(args) + checkDeclaredSize(args, limits_.maxImageMegapixels);
    if (reservation.held())
      growPrint(reservation, room);
    else
      reservation = reservePrint(room);
    co_return co_await hostCall(methods_.printDocument, std::move(args), std::move(reservation),
                                pool_);
  }

 private:
  printing::ChannelError busy() const {
    return printing::ChannelError(
        "busy", "The printing host is busy: too many prints are waiting for " + system_.object +
                    ". Nothing was printed; try again later.");
  }

  // Job questions have a thread of their own, so that they are answered while prints wait.
  asio::awaitable<ChannelValue> hostCall(const HostWork& run, ChannelValue args,
                                         printing::PrintBudget::Reservation reservation,
                                         asio::thread_pool& threads) {
    auto task = std::make_shared<HostTask>(std::move(args), limits_.deadline,
                                           std::move(reservation), system_.subject);
    // Named before the co_await: GCC 12 mishandles temporaries that live across one.
    HostWork work = run;
    auto answer = co_await callOnHostThread(threads, std::move(task), std::move(work));
    co_return answer;
  }

  const HostWork* workFor(std::string_view name) const {
    if (name == "printerlist") return &methods_.printerlist;
    if (name == "getPaperSizes") return &methods_.getPaperSizes;
    if (name == "printDocument") return &methods_.printDocument;
    if (name == "setDefaultPrinter") return &methods_.setDefaultPrinter;
    if (name == "getJobStatus") return &methods_.getJobStatus;
    if (name == "cancelJob") return &methods_.cancelJob;
    return nullptr;
  }

  HostLimits limits_;
  HostSystem system_;
  HostMethods methods_;
  std::shared_ptr<printing::PrintBudget> budget_;
  asio::thread_pool pool_;
  asio::thread_pool jobPool_;
};

}  // namespace

HostLimits HostLimits::fromEnvironment() {
  HostLimits limits;
  limits.maxWaitingPrints = countSetting("TOVRA_PRINT_QUEUE_JOBS", limits.maxWaitingPrints);
  limits.maxWaitingBytes =
      countSetting("TOVRA_PRINT_QUEUE_MB", limits.maxWaitingBytes >> 20, std::size_t{1} << 20);
  limits.maxImageMegapixels = countSetting("TOVRA_MAX_IMAGE_MEGAPIXELS", limits.maxImageMegapixels);
  return limits;
}

std::shared_ptr<printing::PrintingChannel> makeHostChannel(HostLimits limits, HostSystem system,
                                                           HostMethods methods) {
  return std::make_shared<HostChannel>(limits, std::move(system), std::move(methods));
}

}  // namespace tovra::hosts
