#include "hosts/cups/cups_host.hpp"

#include <fmt/format.h>

#include <exception>
#include <variant>

#include "engine/printing/channel_error.hpp"
#include "hosts/cups/cups_session.hpp"
#include "hosts/cups/host_methods.hpp"

namespace tovra::hosts::cups {
namespace {

using printing::ChannelError;
using printing::ChannelValue;

using Method = ChannelValue (*)(CupsSession&, ChannelValue);

Method methodFor(std::string_view name) {
  if (name == "printerlist") return listPrinters;
  if (name == "getPaperSizes") return listPaperSizes;
  if (name == "printDocument") return printImage;
  if (name == "setDefaultPrinter") return makeDefault;
  return nullptr;
}

std::string deadlineText(std::chrono::milliseconds deadline) {
  if (deadline.count() % 1000 == 0) return fmt::format("{} seconds", deadline.count() / 1000);
  return fmt::format("{} ms", deadline.count());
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
      : options_(std::move(options)), pool_(options_.threads) {}

  ~CupsHost() override { pool_.join(); }

  asio::awaitable<ChannelValue> invokeMethod(std::string method, ChannelValue args) override {
    auto run = methodFor(method);
    if (!run) throw printing::MethodNotImplemented(method);

    auto executor = co_await asio::this_coro::executor;
    auto call = std::make_shared<PendingCall>(executor);
    call->timer.expires_after(options_.deadline);

    // The worker keeps the caller's executor busy until its answer is delivered, so that the
    // loop the answer goes to is still there even when the caller stopped waiting.
    auto answerTo = asio::prefer(executor, asio::execution::outstanding_work.tracked);
    asio::post(pool_, [run, call, answerTo, args = std::move(args), server = options_.server,
                       timeout = options_.deadline]() mutable {
      std::variant<ChannelValue, std::exception_ptr> outcome;
      try {
        CupsSession session(server, timeout);
        outcome = run(session, std::move(args));
      } catch (...) {
        outcome = std::current_exception();
      }
      // The call state (and its timer) belongs to the caller's loop: hand over this thread's
      // reference so that it is never released here, after that loop may have ended.
      asio::post(answerTo, [call = std::move(call), outcome = std::move(outcome)]() mutable {
        call->outcome = std::move(outcome);
        call->timer.cancel();
      });
    });

    auto [ec] = co_await call->timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (!call->outcome) {
      // The caller was cancelled, or CUPS kept us waiting. A late answer is dropped.
      if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
      throw ChannelError("timeout",
                         "CUPS did not answer within " + deadlineText(options_.deadline));
    }
    if (auto* failure = std::get_if<std::exception_ptr>(&*call->outcome)) {
      std::rethrow_exception(*failure);
    }
    co_return std::move(std::get<ChannelValue>(*call->outcome));
  }

 private:
  CupsHostOptions options_;
  asio::thread_pool pool_;
};

}  // namespace

std::shared_ptr<printing::PrintingChannel> makeCupsHost(CupsHostOptions options) {
  return std::make_shared<CupsHost>(std::move(options));
}

}  // namespace tovra::hosts::cups
