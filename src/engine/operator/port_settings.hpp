// The Settings tab's port: the field's text, filled once from the app state's port, and Apply
// Changes, which stores a valid port and restarts the print service on it. One per view of the
// tab.
#pragma once

#include <functional>
#include <string>

#include "engine/operator/app_state.hpp"
#include "engine/operator/message.hpp"

namespace tovra::operator_ {

class PortSettings {
 public:
  static constexpr int kLowestPort = 1025;
  static constexpr int kHighestPort = 65534;

  // Reads the port of `app`, which must outlive the settings.
  explicit PortSettings(AppState& app);

  // The port field's text: the app state's port at creation, then what the operator types.
  const std::string& portText() const { return portText_; }
  void setPortText(std::string text) { portText_ = std::move(text); }

  // A port from 1025 to 65534 (decimal, or hexadecimal after 0x) is stored and the service
  // restarts on it, without waiting; the outcome shows in the app state's status. Anything else
  // changes nothing. Answers the message that says which; `rootAttached` is the start-up
  // sequence's (AppState::initServer).
  Message applyChanges(std::function<bool()> rootAttached);

 private:
  AppState& app_;
  std::string portText_;
};

}  // namespace tovra::operator_
