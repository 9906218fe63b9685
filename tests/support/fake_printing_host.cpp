/*
 * Scripts are kept per method name, so setting one again replaces the earlier one, and
 * invokeMethod looks them up when a call arrives.
 */
#include "support/fake_printing_host.hpp"

namespace tovra::testing {

using printing::ChannelValue;

void FakePrintingHost::answer(const std::string& method, ChannelValue value) {
  scripts_[method] = [value](const ChannelValue&) { return value; };
}

void FakePrintingHost::fail(const std::string& method, printing::ChannelError error) {
  scripts_[method] = [error](const ChannelValue&) -> ChannelValue { throw error; };
}

void FakePrintingHost::script(const std::string& method, Script script) {
  scripts_[method] = std::move(script);
}

asio::awaitable<ChannelValue> FakePrintingHost::invokeMethod(std::string method,
                                                             ChannelValue args) {
  // Recorded before the lookup, so a call without a script also appears in calls().
  calls_.push_back({method, args});
  // The coroutine always suspends here, so its answer or error comes in a later turn of the loop.
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  auto it = scripts_.find(method);
  if (it == scripts_.end()) throw printing::MethodNotImplemented(method);
  co_return it->second(args);
}

}  // namespace tovra::testing
