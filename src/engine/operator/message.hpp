// A transient message for the operator (a snackbar in the Qt console).
#pragma once

#include <string>

namespace tovra::operator_ {

struct Message {
  // Default colours, red for errors, green for success.
  enum class Tone { Default, Error, Success };

  std::string text;
  Tone tone = Tone::Default;

  friend bool operator==(const Message&, const Message&) = default;
};

}  // namespace tovra::operator_
