// Failures of a call on the printing channel.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "engine/printing/channel_value.hpp"

namespace tovra::printing {

// The host answered the call with an error. Only `message` is read by the bridge; it may be
// absent.
class ChannelError : public std::exception {
 public:
  ChannelError(std::string code, std::optional<std::string> message, ChannelValue details = {});

  const std::string& code() const { return code_; }
  const std::optional<std::string>& message() const { return message_; }
  const ChannelValue& details() const { return details_; }

  // "<code>: <message>", or the code alone.
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string code_;
  std::optional<std::string> message_;
  ChannelValue details_;
  std::string what_;
};

// The host has no handler for the method.
class MethodNotImplemented : public std::runtime_error {
 public:
  explicit MethodNotImplemented(const std::string& method);
};

// The host answered with a value of another shape than the method requires.
class UnexpectedAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tovra::printing
