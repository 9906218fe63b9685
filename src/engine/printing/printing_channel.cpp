#include "engine/printing/printing_channel.hpp"

#include "engine/printing/channel_error.hpp"

namespace tovra::printing {
namespace {

// The channel before a host is installed: no method has a handler.
class UnhandledChannel final : public PrintingChannel {
 public:
  asio::awaitable<ChannelValue> invokeMethod(std::string method, ChannelValue) override {
    throw MethodNotImplemented(method);
    // Never reached, but it makes this function a coroutine, so the exception surfaces when the
    // call is awaited, not when it is made.
    co_return ChannelValue{};
  }
};

std::shared_ptr<PrintingChannel>& installed() {
  static std::shared_ptr<PrintingChannel> host = std::make_shared<UnhandledChannel>();
  return host;
}

}  // namespace

PrintBudget::Reservation PrintingChannel::reservePrint(std::size_t) {
  return {};
}

void PrintingChannel::growPrint(PrintBudget::Reservation& reservation, std::size_t bytes) {
  reservation.growTo(bytes);
}

asio::awaitable<ChannelValue> PrintingChannel::invokePrint(ChannelValue args,
                                                           PrintBudget::Reservation) {
  co_return co_await invokeMethod("printDocument", std::move(args));
}

std::shared_ptr<PrintingChannel> channel() {
  return installed();
}

std::shared_ptr<PrintingChannel> installChannel(std::shared_ptr<PrintingChannel> host) {
  if (!host) host = std::make_shared<UnhandledChannel>();
  return std::exchange(installed(), std::move(host));
}

}  // namespace tovra::printing
