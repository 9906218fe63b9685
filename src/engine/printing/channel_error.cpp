/*
 * Composes the failure texts in the constructors, so that reading one later only returns a stored
 * string.
 */
#include "engine/printing/channel_error.hpp"

#include "engine/printing/printing_channel.hpp"

namespace tovra::printing {

ChannelError::ChannelError(std::string code, std::optional<std::string> message,
                           ChannelValue details)
    : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {
  // Built from the members, since the parameters are already moved from: "busy" with "try later"
  // gives "busy: try later".
  what_ = message_ ? code_ + ": " + *message_ : code_;
}

MethodNotImplemented::MethodNotImplemented(const std::string& method)
    : std::runtime_error("No implementation found for method " + method + " on channel " +
                         std::string(kChannelName)) {}

}  // namespace tovra::printing
