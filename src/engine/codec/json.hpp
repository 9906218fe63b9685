// Compact JSON text: members in insertion order, non-ASCII characters written as themselves,
// reals in their shortest round-trip form (100.0 stays "100.0", 101.6 stays "101.6").
#pragma once

#include <boost/json/value.hpp>
#include <stdexcept>
#include <string>

namespace tovra::json {

namespace bj = boost::json;

// A value that has no JSON form (a real that is not finite).
struct NoJsonForm : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Encodes `value`; throws NoJsonForm for a value that JSON cannot express.
std::string encode(const bj::value& value);

// Formats a real the way the answers show it: shortest digits that read back the same, ".0" on
// whole numbers, exponent form outside 1e-7 .. 1e21. Throws NoJsonForm when not finite.
std::string formatReal(double value);

}  // namespace tovra::json
