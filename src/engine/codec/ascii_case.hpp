// Letter case of protocol text (header names, methods, charset names): only the ASCII letters
// change, whatever the locale, and every other byte is left as it is.
#pragma once

#include <algorithm>
#include <boost/beast/core/string.hpp>
#include <boost/url/grammar/ci_string.hpp>
#include <string>
#include <string_view>

namespace tovra::ascii {

// Whether `a` and `b` are the same text but for the case of ASCII letters.
using boost::beast::iequals;

inline std::string lowerCased(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), boost::urls::grammar::to_lower);
  return out;
}

inline std::string upperCased(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), boost::urls::grammar::to_upper);
  return out;
}

}  // namespace tovra::ascii
