#include "hosts/cups/cups_host.hpp"

#include <fmt/format.h>

#include <exception>
#include <limits>
#include <string_view>
#include <variant>

#include "engine/printing/channel_error.hpp"
#include "engine/settings/whole_number.hpp"
#include "hosts/cups/cups_session.hpp"
#include "hosts/cups/host_methods.hpp"
#include "hosts/cups/host_task.hpp"
#include "hosts/cups/print_backlog.hpp"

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

// A bound of the print backlog, in `unit`s: a whole number from 1 up, where an empty variable is
// refused too; the default when unset or not such a number.
std::size_t countSetting(const char* name, std::size_t fallback, std::size_t unit = 1) {
  const auto count = settings::wholeNumberFromEnvironment(
      {.name = name,
       .fallback = fallback,
       .most = std::numeric_limits<std::size_t>::max() / unit,
       .emptyIsUnset = false},
      fmt::format("WARNING - {} is not a whole number from 1 up: using {}.", name, fallback));
  return static_cast<std::size_t>(count) * unit;
}

// One call in flight: the caller waits on the timer, which the answer cancels. Touched only on
// the caller's executor.
struct PendingCall {
  explicit PendingCall(asio::any_io_executor executor) : timer(std::move(executor)) {}
  asio::steady_timer timer;
  std::optional<std::variant<ChannelValue, std::exception_ptr>> outcome;
};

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

    auto executor = co_await asio::this_coro::executor;
    auto call = std::make_shared<PendingCall>(executor);
    call->timer.expires_at(task->deadline());

    // The worker keeps the caller's executor busy until its answer is delivered, so that the
    // loop the answer goes to is still there even when the caller stopped waiting.
    auto answerTo = asio::prefer(executor, asio::execution::outstanding_work.tracked);
    asio::post(pool_, [run, task, call, answerTo, server = options_.server,
                       timeout = options_.deadline]() mutable {
      std::optional<std::variant<ChannelValue, std::exception_ptr>> outcome;
      if (auto args = task->start()) {
        try {
          CupsSession session(server, timeout);
          auto value = run(session, std::move(*args), *task);
          if (!task->finish()) throw task->timeoutError();
          outcome = std::move(value);
        } catch (...) {
          outcome = std::current_exception();
        }
      }
      // The call state (and its timer) belongs to the caller's loop: hand over this thread's
      // reference so that it is never released here, after that loop may have ended. A task
      // whose caller had gone sends no answer.
      asio::post(answerTo, [call = std::move(call), outcome = std::move(outcome)]() mutable {
        if (!outcome) return;
        call->outcome = std::move(outcome);
        call->timer.cancel();
      });
    });

    for (;;) {
      auto [ec] = co_await call->timer.async_wait(asio::as_tuple(asio::use_awaitable));
      if (call->outcome) break;
      // The caller was cancelled, or CUPS kept us waiting: the task is dropped or undone and a
      // late answer is ignored.
      if (ec == asio::error::operation_aborted) {
        task->abandon();
        throw boost::system::system_error(ec);
      }
      if (task->abandon()) throw task->timeoutError();
      // The thread committed its answer just as the deadline passed; it is on its way.
      call->timer.expires_at(asio::steady_timer::time_point::max());
    }
    if (auto* failure = std::get_if<std::exception_ptr>(&*call->outcome)) {
      std::rethrow_exception(*failure);
    }
    co_return std::move(std::get<ChannelValue>(*call->outcome));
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
