/*
 * Records each method call and answers it from a table of scripts keyed by method name. Calls to a
 * held method wait on a timer until release() supplies their answer. No lock guards this state, so
 * calls and test code must not touch it concurrently.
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

// Checked when a call arrives: ending a hold leaves calls already waiting until they are released.
void FakePrintingHost::hold(const std::string& method, bool holding) {
  if (holding)
    holding_.insert(method);
  else
    holding_.erase(method);
}

void FakePrintingHost::release(std::size_t index, ChannelValue answer) {
  if (index >= held_.size()) return;
  const auto held = held_[index];
  // Later calls move down: after index 0 of three is released, the former index 1 becomes 0.
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
  held->answer = std::move(answer);
  // Cancelling ends the wait, so the answer has to be stored first.
  held->timer->cancel();
}

asio::awaitable<ChannelValue> FakePrintingHost::invokeMethod(std::string method,
                                                             ChannelValue args) {
  calls_.push_back({method, args});
  auto executor = co_await asio::this_coro::executor;
  if (holding_.contains(method)) {
    auto held = std::make_shared<Held>();
    held->timer = std::make_unique<SteadyTimer>(executor, SteadyTimer::time_point::max());
    held_.push_back(held);
    co_await held->timer->async_wait();
    co_return std::move(held->answer);
  }
  // Suspends before the lookup, so a script set in the meantime still applies.
  co_await asio::post(executor, asio::use_awaitable);
  auto it = scripts_.find(method);
  if (it == scripts_.end()) throw printing::MethodNotImplemented(method);
  co_return it->second(args);
}

}  // namespace tovra::testing
