/*
 * Keeps the process-wide channel behind one shared pointer that is never null: it starts as a
 * channel that refuses each method, and installing null puts such a channel back.
 */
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

std::shared_ptr<PrintingChannel> channel() {
  return installed();
}

std::shared_ptr<PrintingChannel> installChannel(std::shared_ptr<PrintingChannel> host) {
  if (!host) host = std::make_shared<UnhandledChannel>();
  return std::exchange(installed(), std::move(host));
}

}  // namespace tovra::printing
