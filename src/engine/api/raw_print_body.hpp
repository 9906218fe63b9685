// The JSON body of a raw print request, read as it arrives: the image's Base64 is decoded piece by
// piece straight into the bytes that go to the printing host, and nothing else of the body is kept
// beyond the few members the endpoint reads.
#pragma once

#include <boost/json/basic_parser.hpp>
#include <boost/json/kind.hpp>
#include <boost/json/object.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/api/image_base64.hpp"
#include "engine/printing/channel_value.hpp"

namespace tovra::api {

class RawPrintBody {
 public:
  // `expectedSize` (the announced body length, or 0) sizes the image's buffer once.
  explicit RawPrintBody(std::size_t expectedSize);
  ~RawPrintBody();
  RawPrintBody(const RawPrintBody&) = delete;
  RawPrintBody& operator=(const RawPrintBody&) = delete;

  // Takes the next piece of the body's text.
  void feed(std::string_view text);

  // Ends the body. Throws std::invalid_argument when it is not valid JSON, naming the failure and
  // its offset in the text exactly as a parse of the whole text would.
  void finish();

  // What the body is: an object, or the kind of value it is instead.
  boost::json::kind kind() const { return kind_; }

  // The members of the object that the endpoint reads ("printer", "width", "height", "copies",
  // "jobName", "rotate", "dither"), each with its last value when it occurs several times, as a
  // parse of the whole body gives them. A member whose value is an array or an object holds an
  // empty one. "image" is here too, with an empty string standing for a string value. Of "printer"
  // , "jobName" and "rotate" only the first 4096 bytes are kept.
  const boost::json::object& members() const { return members_; }

  // The bytes of the image when its value is a string; throws std::invalid_argument when that
  // string is not an image in Base64.
  printing::Bytes takeImage();

  // Characters the lexer has looked at so far: about one per character of the body, whatever
  // the body holds, since each read is scanned once.
  std::size_t lexerSteps() const { return lexerSteps_; }

  // Bytes of the body held back from the parser, waiting for a place to cut.
  std::size_t heldBytes() const { return held_.size(); }

 private:
  struct Handler;
  using Parser = boost::json::basic_parser<Handler>;

  // Where the parser may stop in a piece of text: after its first and after its last plain
  // character of a string, white space between values or complete escape (npos when it holds
  // none).
  struct Cuts {
    std::size_t first = std::string_view::npos;
    std::size_t last = std::string_view::npos;
  };
  Cuts scan(std::string_view text);
  std::size_t scanStringRun(std::string_view text, std::size_t from, Cuts& cuts);
  void scanOne(unsigned char c, std::size_t after, Cuts& cuts);
  void write(std::string_view text, bool more);

  std::size_t expectedSize_;
  std::unique_ptr<Parser> parser_;
  boost::json::kind kind_ = boost::json::kind::null;
  boost::json::object members_;
  std::unique_ptr<ImageBase64Decoder> image_;

  // Text not yet given to the parser: the parser only ever sees pieces that end inside a string
  // right after a plain character, where its offsets and failures are those of a parse of the
  // whole text (cut elsewhere, a literal or an escape split between two pieces fails elsewhere).
  std::string held_;
  enum class Lexer { outside, string, escape, unicode } lexer_ = Lexer::outside;
  int hexLeft_ = 0;
  std::size_t consumed_ = 0;
  std::size_t lexerSteps_ = 0;
  std::string failure_;
};

}  // namespace tovra::api
