#include "hosts/cups/cups_host.hpp"

#include <string_view>

#include "engine/printing/channel_error.hpp"
#include "hosts/common/host_calls.hpp"
#include "hosts/common/host_task.hpp"
#include "hosts/common/print_backlog.hpp"
#include "hosts/cups/cups_session.hpp"
#include "hosts/cups/host_methods.hpp"

namespace tovra::hosts::cups {
namespace {

using printing::ChannelError;
using printing::ChannelMap;
using printing::ChannelValue;

using Method = ChannelValue (*)(CupsSession&, ChannelValue, HostTask&);

Method methodFor(std::string_view name) {
  if (name == "printerlist") return listPrinters;
  if (name == "getPaperSizes") return listPaperSizes;
  if (name == "printDocument") return printImage;
  if (name == "setDefaultPrinter") return makeDefault;
  return nullptr;
}

std::size_t imageSize(const ChannelValue& args) {
  const auto* map = args.get<ChannelMap>();
  const auto* image = map ? map->find("imageBytes") : nullptr;
  const auto* bytes = image ? image->get<printing::Bytes>() : nullptr;
  return bytes ? bytes->size() : 0;
}

class CupsHost final : public printing::PrintingChannel {
 public:
  explicit CupsHost(CupsHostOptions options)
      : options_(std::move(options)),
        backlog_(
            std::make_shared<PrintBacklog>(options_.maxWaitingPrints, options_.maxWaitingBytes)),
        pool_(options_.threads) {}

  ~CupsHost() override { pool_.join(); }

  asio::awaitable<ChannelValue> invokeMethod(std::string method, ChannelValue args) override {
    auto run = methodFor(method);
    if (!run) throw printing::MethodNotImplemented(method);

    // A print waits for a thread with its image; beyond the backlog's bounds it is refused now
    // rather than held in memory.
    const bool isPrint = run == printImage;
    auto slot = isPrint ? backlog_->reserve(imageSize(args)) : std::optional<PrintBacklog::Slot>();
    if (isPrint && !slot) {
      throw ChannelError("busy",
                         "The printing host is busy: too many prints are waiting for CUPS. "
                         "Nothing was printed; try again later.");
    }
    auto task = std::make_shared<HostTask>(std::move(args), options_.deadline, std::move(slot));

    // Named before the co_await: GCC 12 mishandles temporaries that live across one.
    HostWork work = [run, server = options_.server, timeout = options_.deadline](ChannelValue args,
                                                                                 HostTask& task) {
      CupsSession session(server, timeout);
      return run(session, std::move(args), task);
    };
    auto answer = co_await callOnHostThread(pool_, std::move(task), std::move(work));
    co_return answer;
  }

 private:
  CupsHostOptions options_;
  std::shared_ptr<PrintBacklog> backlog_;
  asio::thread_pool pool_;
};

}  // namespace

CupsHostOptions CupsHostOptions::fromEnvironment() {
  CupsHostOptions options;
  options.maxWaitingPrints = countSetting("TOVRA_PRINT_QUEUE_JOBS", options.maxWaitingPrints);
  options.maxWaitingBytes =
      countSetting("TOVRA_PRINT_QUEUE_MB", options.maxWaitingBytes >> 20, std::size_t{1} << 20);
  return options;
}

std::shared_ptr<printing::PrintingChannel> makeCupsHost(CupsHostOptions options) {
  return std::make_shared<CupsHost>(std::move(options));
}

}  // namespace tovra::hosts::cups
