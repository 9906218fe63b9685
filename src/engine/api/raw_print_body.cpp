#include "engine/api/raw_print_body.hpp"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/string.hpp>
#include <cstring>
#include <stdexcept>

namespace tovra::api {
namespace {

namespace bj = boost::json;

enum class Member { other, image, printer, width, height, copies, jobName, rotate, dither };

Member memberNamed(std::string_view name) {
  if (name == "image") return Member::image;
  if (name == "printer") return Member::printer;
  if (name == "width") return Member::width;
  if (name == "height") return Member::height;
  if (name == "copies") return Member::copies;
  if (name == "jobName") return Member::jobName;
  if (name == "rotate") return Member::rotate;
  if (name == "dither") return Member::dither;
  return Member::other;
}

// The most of "printer", "jobName" and "rotate" that is kept: far beyond what a print system takes,
// so that a longer name is still refused or cut as it was sent, yet never held whole.
constexpr std::size_t kKeptTextBytes = 4096;

// The string members whose text the endpoint reads.
bool keepsText(Member member) {
  return member == Member::printer || member == Member::jobName || member == Member::rotate;
}

// A cut behind such a byte splits neither an escape nor a multi-byte UTF-8 character, which is why
// bytes from 0x80 up are excluded too.
bool isPlain(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

}  // namespace

// Parser events, reduced to the top-level value's kind and the members the endpoint reads.
struct RawPrintBody::Handler {
  // The limits of Boost.JSON's own parser, so that the same bodies fail.
  static constexpr std::size_t max_object_size = bj::object::max_size();
  static constexpr std::size_t max_array_size = bj::array::max_size();
  static constexpr std::size_t max_key_size = bj::string::max_size();
  static constexpr std::size_t max_string_size = bj::string::max_size();

  explicit Handler(RawPrintBody& body) : body(body) {}

  RawPrintBody& body;
  int depth = 0;  // 1 inside the top-level object
  // Grows over on_key_part and on_key, so it must be empty again before the next key starts;
  // on_key and endMember() see to that.
  std::string key;
  Member member = Member::other;
  // Tells the first part of a string from the later ones, so that the decoder or the text buffer
  // is set up once per string.
  bool inString = false;
  bj::string text;  // the value of "printer" or "jobName" as it arrives

  // A value starts at the top level or as a member of the top-level object.
  void value(bj::value v) {
    if (depth == 0) {
      body.kind_ = v.kind();
      return;
    }
    // Elements of a top-level array also arrive at depth 1, but no key was read for them, so
    // member is still other and they are dropped here.
    if (depth != 1 || member == Member::other) return;
    if (member == Member::image) {
      // A later "image" replaces an earlier one, as in a parsed object.
      body.image_.reset();
      if (v.is_string()) v = bj::string();
    }
    // Assigning through the key makes the last duplicate win: {"copies":1,"copies":2} leaves 2.
    body.members_[key] = std::move(v);
  }

  void stringPart(std::string_view part) {
    if (depth != 1) {
      if (depth == 0) body.kind_ = bj::kind::string;
      return;
    }
    if (!inString) {
      inString = true;
      if (member == Member::image) {
        value(bj::string());
        body.image_ = std::make_unique<ImageBase64Decoder>();
        body.image_->reserveFor(body.expectedSize_);
      }
      text.clear();
    }
    if (member == Member::image)
      body.image_->feed(part);
    else if (keepsText(member))
      text.append(part.substr(0, kKeptTextBytes - std::min(text.size(), kKeptTextBytes)));
  }

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }
  bool on_object_begin(bj::error_code&) {
    value(bj::object());
    ++depth;
    return true;
  }
  bool on_object_end(std::size_t, bj::error_code&) {
    --depth;
    endMember();
    return true;
  }
  bool on_array_begin(bj::error_code&) {
    value(bj::array());
    ++depth;
    return true;
  }
  bool on_array_end(std::size_t, bj::error_code&) {
    --depth;
    endMember();
    return true;
  }
  bool on_key_part(bj::string_view part, std::size_t, bj::error_code&) {
    if (depth == 1) key.append(part.data(), part.size());
    return true;
  }
  bool on_key(bj::string_view part, std::size_t, bj::error_code&) {
    if (depth == 1) {
      key.append(part.data(), part.size());
      member = memberNamed(key);
      if (member == Member::other) key.clear();
    }
    return true;
  }
  bool on_string_part(bj::string_view part, std::size_t, bj::error_code&) {
    stringPart({part.data(), part.size()});
    return true;
  }
  bool on_string(bj::string_view part, std::size_t, bj::error_code&) {
    stringPart({part.data(), part.size()});
    if (depth == 1) {
      inString = false;
      if (keepsText(member))
        value(std::move(text));
      else if (member != Member::image)
        value(bj::string());
      text = bj::string();
    }
    endMember();
    return true;
  }
  bool on_number_part(bj::string_view, bj::error_code&) { return true; }
  bool on_int64(std::int64_t v, bj::string_view, bj::error_code&) { return scalar(v); }
  bool on_uint64(std::uint64_t v, bj::string_view, bj::error_code&) { return scalar(v); }
  bool on_double(double v, bj::string_view, bj::error_code&) { return scalar(v); }
  bool on_bool(bool v, bj::error_code&) { return scalar(v); }
  bool on_null(bj::error_code&) { return scalar(nullptr); }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

  bool scalar(bj::value v) {
    value(std::move(v));
    endMember();
    return true;
  }
  // Called where a value ends; at depth 1 that is a member of the top-level object.
  void endMember() {
    if (depth == 1) {
      member = Member::other;
      key.clear();
    }
  }
};

// The Handler inside the parser holds a reference to this object, which must therefore stay at its
// address; the deleted copy operations ensure that.
RawPrintBody::RawPrintBody(std::size_t expectedSize)
    : expectedSize_(expectedSize), parser_(std::make_unique<Parser>(bj::parse_options{}, *this)) {}

// Defined here because the parser's destructor needs the complete Handler, which the header only
// declares.
RawPrintBody::~RawPrintBody() = default;

void RawPrintBody::feed(std::string_view text) {
  if (!failure_.empty()) return;
  const Cuts cuts = scan(text);
  if (cuts.last == std::string_view::npos) {
    held_.append(text);
    return;
  }
  if (held_.empty()) {
    write(text.substr(0, cuts.last), true);
  } else {
    held_.append(text.substr(0, cuts.first));
    write(held_, true);
    if (cuts.last > cuts.first) write(text.substr(cuts.first, cuts.last - cuts.first), true);
  }
  held_.assign(text.substr(cuts.last));
}

// Follows the piece through the lexer, from where the last piece left it.
RawPrintBody::Cuts RawPrintBody::scan(std::string_view text) {
  Cuts cuts;
  std::size_t i = 0;
  while (i < text.size()) {
    if (lexer_ == Lexer::string)
      i = scanStringRun(text, i, cuts);
    else {
      ++lexerSteps_;
      scanOne(static_cast<unsigned char>(text[i]), i + 1, cuts);
      ++i;
    }
  }
  return cuts;
}

namespace {

// Where the plain run of a string from `from` on ends: at its first quote or backslash, or at the
// end of `text`. memchr looks for each in windows, so that a run costs its own length however
// many escapes follow it.
std::size_t runEnd(std::string_view text, std::size_t from) {
  constexpr std::size_t kWindow = 4096;
  for (std::size_t at = from; at < text.size(); at += kWindow) {
    const std::size_t length = std::min(kWindow, text.size() - at);
    const char* start = text.data() + at;
    const auto* quote = static_cast<const char*>(std::memchr(start, '"', length));
    const auto* backslash = static_cast<const char*>(
        std::memchr(start, '\\', quote ? static_cast<std::size_t>(quote - start) : length));
    if (const char* stop = backslash ? backslash : quote)
      return static_cast<std::size_t>(stop - text.data());
  }
  return text.size();
}

}  // namespace

// The bulk of a body is the image's string: its plain run ends at a quote or a backslash, or with
// the piece. Notes the cuts the run holds; returns where the scan goes on. The run is found in one
// pass: searching the rest of the piece for a quote at every escape would make a body of escapes
// cost the square of its length.
std::size_t RawPrintBody::scanStringRun(std::string_view text, std::size_t from, Cuts& cuts) {
  const std::size_t end = runEnd(text, from);
  lexerSteps_ += end - from + (end < text.size() ? 1 : 0);
  for (std::size_t k = from; cuts.first == std::string_view::npos && k < end; ++k) {
    if (isPlain(static_cast<unsigned char>(text[k]))) cuts.first = k + 1;
  }
  for (std::size_t k = end; k > from; --k) {
    if (isPlain(static_cast<unsigned char>(text[k - 1]))) {
      cuts.last = k;
      break;
    }
  }
  if (end == text.size()) return end;
  lexer_ = text[end] == '"' ? Lexer::outside : Lexer::escape;
  return end + 1;
}

// One character outside a string's plain run: between values, or in an escape. White space
// between values and the end of an escape other than \u are places to cut too, so that a body
// of white space or of escapes ("\/" for every slash) is not held until it ends.
void RawPrintBody::scanOne(unsigned char c, std::size_t after, Cuts& cuts) {
  bool cut = false;
  switch (lexer_) {
    case Lexer::outside:
      if (c == '"') lexer_ = Lexer::string;
      cut = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      break;
    case Lexer::string:
      break;
    case Lexer::escape:
      if (c == 'u') {
        lexer_ = Lexer::unicode;
        hexLeft_ = 4;
      } else {
        lexer_ = Lexer::string;
        cut = true;
      }
      break;
    case Lexer::unicode:
      if (--hexLeft_ == 0) lexer_ = Lexer::string;
      break;
  }
  if (!cut) return;
  if (cuts.first == std::string_view::npos) cuts.first = after;
  cuts.last = after;
}

void RawPrintBody::write(std::string_view text, bool more) {
  if (!failure_.empty()) return;
  bj::error_code ec;
  const std::size_t n = parser_->write_some(more, text.data(), text.size(), ec);
  // A complete value followed by more than white space.
  if (!ec && n < text.size()) ec = bj::error::extra_data;
  if (ec) {
    // consumed_ counts the bytes of earlier writes, so a failure 5 bytes into a write that follows
    // 100 consumed bytes is reported at offset 105.
    failure_ = "The request body is not valid JSON: " + ec.message() + " at offset " +
               std::to_string(consumed_ + n);
    image_.reset();
  }
  consumed_ += n;
}

void RawPrintBody::finish() {
  // Needed even when held_ is empty: passing false for more is what makes the parser report a body
  // that stops midway.
  write(held_, false);
  held_.clear();
  if (!failure_.empty()) throw std::invalid_argument(failure_);
}

printing::Bytes RawPrintBody::takeImage() {
  // No decoder exists when "image" is absent or its last value is not a string; the result is then
  // empty.
  if (!image_) return {};
  image_->finish();
  return image_->take();
}

}  // namespace tovra::api
