// A scripted printing host for bridge tests.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/asio.hpp"
#include "engine/printing/channel_error.hpp"
#include "engine/printing/printing_channel.hpp"

namespace tovra::testing {

// Answers each method as scripted; a method without a script has no handler. Every call is
// recorded and answered asynchronously, as a real host would.
class FakePrintingHost final : public printing::PrintingChannel {
 public:
  using Script = std::function<printing::ChannelValue(const printing::ChannelValue& args)>;

  struct Call {
    std::string method;
    printing::ChannelValue args;
  };

  void answer(const std::string& method, printing::ChannelValue value);
  void fail(const std::string& method, printing::ChannelError error);
  void script(const std::string& method, Script script);

  const std::vector<Call>& calls() const { return calls_; }

  // While `method` is held, its calls wait (after being recorded) until release() lets each go,
  // in any order.
  void hold(const std::string& method, bool holding = true);
  std::size_t heldCalls() const { return held_.size(); }
  // Answers the `index`-th waiting call, in order of arrival, with `answer`.
  void release(std::size_t index, printing::ChannelValue answer);

  asio::awaitable<printing::ChannelValue> invokeMethod(std::string method,
                                                       printing::ChannelValue args) override;

 private:
  struct Held {
    std::unique_ptr<SteadyTimer> timer;
    printing::ChannelValue answer;
  };

  std::map<std::string, Script> scripts_;
  std::vector<Call> calls_;
  std::set<std::string> holding_;
  std::vector<std::shared_ptr<Held>> held_;
};

// Installs a host as the process-wide channel for the lifetime of the object.
class InstalledChannel {
 public:
  explicit InstalledChannel(std::shared_ptr<printing::PrintingChannel> host)
      : previous_(printing::installChannel(std::move(host))) {}
  ~InstalledChannel() { printing::installChannel(previous_); }
  InstalledChannel(const InstalledChannel&) = delete;
  InstalledChannel& operator=(const InstalledChannel&) = delete;

 private:
  std::shared_ptr<printing::PrintingChannel> previous_;
};

}  // namespace tovra::testing
