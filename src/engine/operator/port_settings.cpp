#include "engine/operator/port_settings.hpp"

#include "engine/operator/number_text.hpp"

namespace tovra::operator_ {

PortSettings::PortSettings(AppState& app) : app_(app), portText_(std::to_string(app.port())) {}

Message PortSettings::applyChanges(std::function<bool()> rootAttached) {
  const auto port = readInteger(portText_);
  if (!port || *port < kLowestPort || *port > kHighestPort)
    return {"Please enter a valid port (1025-65534)", Message::Tone::Error};
  app_.setPort(static_cast<int>(*port));
  app_.initServer(std::move(rootAttached));
  return {"Restarting server on port " + std::to_string(*port) + "...", Message::Tone::Default};
}

}  // namespace tovra::operator_
