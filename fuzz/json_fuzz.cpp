// The JSON writer of the answers: any document Boost.JSON reads is written and read again to the
// same values, the text is valid UTF-8, and every real is written in a form that reads back as
// exactly the same double. The first eight bytes are also taken as the bits of a double, so that
// reals no parser would produce (subnormals, NaN payloads, infinities) reach formatReal too.
#include <boost/json/parse.hpp>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/codec/json.hpp"
#include "engine/codec/utf8.hpp"
#include "harness.hpp"

namespace {

using tovra::fuzz::check;
namespace bj = boost::json;
namespace json = tovra::json;

// A real's text reads back to the same bits (the sign of zero included).
void checkReal(double value) {
  std::string text;
  try {
    text = json::formatReal(value);
  } catch (const json::NoJsonForm&) {
    check(!std::isfinite(value), "only a real that is not finite has no JSON form");
    return;
  }
  check(std::isfinite(value), "a real that is not finite is refused");
  double back = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
  check(ec == std::errc() && end == text.data() + text.size(), "a real's text is a number");
  check(std::memcmp(&back, &value, sizeof back) == 0, "a real's text reads back exactly");
  check(text.find_first_of(".e") != std::string::npos, "a real's text never reads as an integer");

  // Boost.JSON reads it as a real too (its fast path may differ in the last digit).
  bj::error_code parseError;
  const bj::value parsed = bj::parse(text, parseError);
  check(!parseError && parsed.is_double(), "a real's text is a JSON real");
}

bool holdsNonFinite(const bj::value& value) {
  switch (value.kind()) {
    case bj::kind::double_:
      return !std::isfinite(value.get_double());
    case bj::kind::array:
      for (const auto& element : value.get_array()) {
        if (holdsNonFinite(element)) return true;
      }
      return false;
    case bj::kind::object:
      for (const auto& member : value.get_object()) {
        if (holdsNonFinite(member.value())) return true;
      }
      return false;
    default:
      return false;
  }
}

// `written` is `original` after a trip through the writer and the parser.
void checkSame(const bj::value& original, const bj::value& written) {
  switch (original.kind()) {
    case bj::kind::double_:
      check(written.is_double(), "a real stays a real");
      checkReal(original.get_double());
      return;
    case bj::kind::array: {
      const auto& a = original.get_array();
      check(written.is_array() && written.get_array().size() == a.size(), "arrays keep their size");
      for (std::size_t i = 0; i < a.size(); ++i)
        checkSame(a[i], written.get_array()[i]);
      return;
    }
    case bj::kind::object: {
      const auto& o = original.get_object();
      check(written.is_object() && written.get_object().size() == o.size(),
            "objects keep their members");
      auto it = written.get_object().begin();
      for (const auto& member : o) {
        check(it->key() == member.key(), "members keep their names and order");
        checkSame(member.value(), it->value());
        ++it;
      }
      return;
    }
    default:
      check(original == written, "scalars stay the same");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tovra::fuzz::asText(data, size);

  bj::error_code ec;
  const bj::value document = bj::parse(text, ec);
  if (!ec) {
    std::string written;
    try {
      written = json::encode(document);
    } catch (const json::NoJsonForm&) {
      check(holdsNonFinite(document), "only a document with a non-finite real has no JSON form");
      return 0;
    }
    check(tovra::utf8::isValid(written), "written JSON is valid UTF-8");
    const bj::value again = bj::parse(written, ec);
    check(!ec, "written JSON reads again");
    checkSame(document, again);
  }

  if (size >= sizeof(double)) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    checkReal(value);
  }
  return 0;
}
