#include "engine/codec/json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/codec/escape.hpp"

namespace tovra::json {
namespace {

void appendString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c == '\b') {
      out += "\\b";
    } else if (c == '\f') {
      out += "\\f";
    } else if (const char* blank = escape::ofBlank(c)) {
      out += blank;
    } else if (c < 0x20) {
      out += "\\u00";
      escape::appendHex(out, c, 2);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

void appendValue(std::string& out, const bj::value& value) {
  switch (value.kind()) {
    case bj::kind::null:
      out += "null";
      break;
    case bj::kind::bool_:
      out += value.get_bool() ? "true" : "false";
      break;
    case bj::kind::int64:
      out += std::to_string(value.get_int64());
      break;
    case bj::kind::uint64:
      out += std::to_string(value.get_uint64());
      break;
    case bj::kind::double_:
      out += formatReal(value.get_double());
      break;
    case bj::kind::string:
      appendString(out, value.get_string());
      break;
    case bj::kind::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value.get_array()) {
        if (!first) out.push_back(',');
        first = false;
        appendValue(out, element);
      }
      out.push_back(']');
      break;
    }
    case bj::kind::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& member : value.get_object()) {
        if (!first) out.push_back(',');
        first = false;
        appendString(out, member.key());
        out.push_back(':');
        appendValue(out, member.value());
      }
      out.push_back('}');
      break;
    }
  }
}

}  // namespace

std::string formatReal(double value) {
  if (!std::isfinite(value))
    throw NoJsonForm(
        "Converting object to an encodable object failed: " +
        std::string(std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity")));
  // Negative zero compares equal to zero, so only its sign bit can tell the two apart.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest round-trip digits in scientific form, e.g. "1.016e+02".
  std::array<char, 64> buffer{};
  // The shortest form of a double has at most 24 characters, as in -1.7976931348623157e+308, so
  // this buffer is large enough.
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::scientific);
  std::string_view sci(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  auto ePos = sci.find('e');
  int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
  // The significant digits without the point; the value is d.ddd times ten to the exponent, and
  // the branches below only decide where the point goes.
  std::string digits;
  for (char c : sci.substr(0, ePos)) {
    if (c != '.') digits.push_back(c);
  }

  std::string out = negative ? "-" : "";
  const int count = static_cast<int>(digits.size());
  // 1e21 is written as 1e+21 and 1e-7 as 1e-7, while 1e-6 still becomes 0.000001.
  if (exponent >= 21 || exponent < -6) {
    out += digits.substr(0, 1);
    if (count > 1) out.append(".").append(digits, 1);
    out += exponent >= 0 ? "e+" : "e-";
    out += std::to_string(std::abs(exponent));
  } else if (exponent >= 0) {
    // All digits lie before the point: 100.0 has digits "1" and exponent 2, so two zeros and ".0"
    // are added.
    if (count <= exponent + 1) {
      out += digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0') + ".0";
    } else {
      // The point falls among the digits: 101.6 has digits "1016" and exponent 2, which puts three
      // of them in front.
      out += digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
             digits.substr(static_cast<std::size_t>(exponent + 1));
    }
  } else {
    // For 0.00025 the digits are "25" and the exponent is -4, so three zeros go between the point
    // and the digits.
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return out;
}

std::string encode(const bj::value& value) {
  std::string out;
  appendValue(out, value);
  return out;
}

}  // namespace tovra::json
