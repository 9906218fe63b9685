// The Base64 image decoder of print requests, on arbitrary text and on the forms clients send.
//
// Arbitrary text either decodes or is refused with std::invalid_argument; whatever the strict
// decoder accepts, the image decoder must decode to the same bytes. Then the input's bytes are
// encoded the ways browsers and encoders write them (URL-safe alphabet, no padding, wrapped
// lines, a data URL) and each form must decode back to exactly those bytes.
#include <stdexcept>
#include <string>
#include <string_view>

#include "devkit/key_crypto.hpp"
#include "engine/api/image_base64.hpp"
#include "engine/codec/base64.hpp"
#include "harness.hpp"

namespace {

using tovra::fuzz::check;
using tovra::printing::Bytes;

bool same(const Bytes& decoded, std::string_view expected) {
  return decoded.size() == expected.size() &&
         std::equal(decoded.begin(), decoded.end(), expected.begin(),
                    [](std::uint8_t a, char b) { return a == static_cast<unsigned char>(b); });
}

std::string urlSafe(std::string text) {
  for (auto& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::string unpadded(std::string text) {
  while (!text.empty() && text.back() == '=')
    text.pop_back();
  return text;
}

std::string wrapped(std::string_view text, std::size_t width, std::string_view lineBreak) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += width) {
    if (i > 0) out += lineBreak;
    out += text.substr(i, width);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tovra::fuzz::asText(data, size);

  std::optional<Bytes> decoded;
  try {
    decoded = tovra::api::decodeImageBase64(text);
  } catch (const std::invalid_argument&) {
  }
  if (decoded)
    check(decoded->size() <= size / 4 * 3 + 2, "three bytes at most per four characters");
  if (const auto strict = tovra::base64::decode(text)) {
    check(decoded && same(*decoded, *strict), "strict Base64 decodes the same as an image");
  }

  const std::string standard = tovra::devkit::base64Encode(text);
  const std::string forms[] = {
      standard,
      urlSafe(standard),
      unpadded(standard),
      unpadded(urlSafe(standard)),
      wrapped(standard, 76, "\r\n"),
      wrapped(standard, 64, "\n"),
      "data:image/png;base64," + standard,
      "data:application/octet-stream;base64," + wrapped(unpadded(standard), 60, "\n"),
  };
  for (const auto& form : forms) {
    try {
      check(same(tovra::api::decodeImageBase64(form), text), "an encoded form decodes back");
    } catch (const std::invalid_argument&) {
      check(false, "an encoded form is accepted");
    }
  }
  return 0;
}
