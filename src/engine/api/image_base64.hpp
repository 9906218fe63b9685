// Decoding of the Base64 image of a print request.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/printing/channel_value.hpp"

namespace tovra::api {

// Decodes Base64 as browsers and common encoders write it: the standard or the URL-safe
// alphabet, with or without the closing "=", wrapped lines, or a data URL
// ("data:image/png;base64,..."). Throws std::invalid_argument naming the problem for anything
// else.
printing::Bytes decodeImageBase64(std::string_view text);

// The same decoding, fed piece by piece as the text arrives: the bytes grow as the pieces come,
// so that the text never needs to be held whole. A problem stops the decoding; finish() throws it,
// with the same text decodeImageBase64 gives for the whole text.
class ImageBase64Decoder {
 public:
  // Reserves room for the bytes of about `textSize` characters of Base64.
  void reserveFor(std::size_t textSize);

  void feed(std::string_view text);
  // Throws std::invalid_argument when the text was not an image in Base64.
  void finish();

  printing::Bytes take() { return std::move(bytes_); }

 private:
  enum class Stage { start, dataUrlHeader, base64 };

  class GatheredBytes;

  void decode(std::string_view text);
  static std::size_t decodeGroups(std::string_view text, std::size_t from, GatheredBytes& out);
  bool decodeOne(unsigned char c, GatheredBytes& out);
  void fail(std::string message);

  printing::Bytes bytes_;
  Stage stage_ = Stage::start;
  std::string opening_;  // the first characters, until they tell whether this is a data URL
  std::string header_;   // the end of a data URL's header, up to its comma
  std::uint32_t group_ = 0;
  int count_ = 0;
  std::size_t padding_ = 0;
  std::size_t offset_ = 0;  // characters of Base64 seen
  std::string failure_;
};

}  // namespace tovra::api
