/*
 * Builds a Request from a parsed head and turns its body bytes into UTF-8 text. fromTarget() cuts
 * the target into path and query, checks the escapes, decodes the query into parameters and leaves
 * the body unread. Both body forms end up as one stream: a whole-body reader is wrapped into a
 * stream of a single piece. readText() collects that stream and decodes it at once, while
 * readTextPieces() sends each piece through a BodyTextDecoder; the two share the charset choice,
 * the failure texts and the single permitted read.
 */
#include "engine/http/request.hpp"

#include <boost/url/decode_view.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/pct_string_view.hpp>
#include <stdexcept>
#include <utility>

#include "engine/codec/ascii_case.hpp"
#include "engine/codec/utf8.hpp"

namespace tovra::http {
namespace {

namespace urls = boost::urls;

// Checks that every "%" starts a two-digit hex escape.
void checkEscapes(std::string_view text, std::string_view what) {
  auto checked = urls::make_pct_string_view(text);
  if (checked.has_error()) {
    throw BadTarget("Illegal percent encoding in " + std::string(what) + ": " +
                    checked.error().message());
  }
}

std::string decodeComponent(std::string_view text, bool plusIsSpace) {
  // Checked first so that a bad escape raises BadTarget here and value() below cannot fail.
  checkEscapes(text, "query");
  urls::encoding_opts options;
  options.space_as_plus = plusIsSpace;
  std::string decoded;
  for (char c : urls::decode_view(urls::make_pct_string_view(text).value(), options))
    decoded.push_back(c);
  if (!utf8::isValid(decoded)) throw BadTarget("Invalid UTF-8 in query component");
  return decoded;
}

// The charset parameter of a content type, lower-cased; empty when there is none.
std::string charsetOf(std::string_view contentType) {
  // Only the search uses the lower-cased copy; its position is applied to the original, and 8 is
  // the length of "charset=". For example, text/plain; charset="UTF-8" ; x=1 comes out as utf-8,
  // without the blank and the quotes.
  auto pos = ascii::lowerCased(contentType).find("charset=");
  if (pos == std::string::npos) return {};
  std::string_view value = contentType.substr(pos + 8);
  value = value.substr(0, value.find(';'));
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
    value.remove_suffix(1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return ascii::lowerCased(value);
}

using Charset = BodyCharset;

std::string notUtf8(std::uint64_t offset) {
  return "Request body is not valid UTF-8 (malformed sequence at byte " + std::to_string(offset) +
         ")";
}

std::string notAscii(std::uint64_t offset) {
  return "Request body is not valid US-ASCII (byte " + std::to_string(offset) + ")";
}

// The whole-body reader as a stream of one piece.
Request::BodyStream streamOf(Request::BodyReader reader) {
  // An empty stream stands for no body; the read methods test for it before calling.
  if (!reader) return {};
  // The coroutine reaches reader through this lambda object, which must therefore outlive the
  // read; Request keeps it in stream_.
  return [reader = std::move(reader)](const BodySink& sink) -> asio::awaitable<void> {
    std::string bytes = co_await reader();
    if (!bytes.empty()) sink(bytes);
  };
}

// Aliases are compared exactly, so name must already be lower-cased. Unknown names and the empty
// one fall through to UTF-8.
Charset charsetByName(const std::string& name) {
  static const char* const kLatin1[] = {"iso_8859-1:1987", "iso-ir-100", "iso_8859-1",
                                        "iso-8859-1",      "latin1",     "l1",
                                        "ibm819",          "cp819",      "csisolatin1"};
  static const char* const kAscii[] = {
      "iso-ir-6", "ansi_x3.4-1968", "ansi_x3.4-1986", "iso_646.irv:1991", "iso646-us", "us-ascii",
      "us",       "ibm367",         "cp367",          "csascii",          "ascii"};
  for (const char* alias : kLatin1) {
    if (name == alias) return Charset::latin1;
  }
  for (const char* alias : kAscii) {
    if (name == alias) return Charset::ascii;
  }
  return Charset::utf8;
}

Charset charsetOfBody(const std::string* contentType) {
  return contentType ? charsetByName(charsetOf(*contentType)) : Charset::utf8;
}

}  // namespace

QueryParameters parseFormQuery(std::string_view query) {
  QueryParameters parameters;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    // Decoding follows the split, so "%26" and "%3D" become data rather than separators: "a=x%26y"
    // gives a the value "x&y". A pair without "=" gets an empty value.
    std::string name = decodeComponent(pair.substr(0, eq), true);
    std::string value =
        eq == std::string_view::npos ? std::string{} : decodeComponent(pair.substr(eq + 1), true);
    parameters.insert_or_assign(std::move(name), std::move(value));
  }
  return parameters;
}

std::string decodeBodyText(std::string bytes, const std::string* contentType) {
  switch (charsetOfBody(contentType)) {
    case Charset::utf8: {
      auto bad = utf8::firstInvalid(bytes);
      if (bad != std::string::npos) throw std::runtime_error(notUtf8(bad));
      return bytes;
    }
    case Charset::ascii:
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) > 0x7F) throw std::runtime_error(notAscii(i));
      }
      return bytes;
    case Charset::latin1: {
      std::string text;
      text.reserve(bytes.size());
      // Each byte's value is its code point: 0xE9 becomes the two bytes C3 A9.
      for (unsigned char c : bytes)
        utf8::append(text, c);
      return text;
    }
  }
  return bytes;
}

BodyTextDecoder::BodyTextDecoder(const std::string* contentType, BodySink sink)
    : charset_(charsetOfBody(contentType)), sink_(std::move(sink)) {}

void BodyTextDecoder::feed(std::string_view bytes) {
  // After a failure further pieces are dropped rather than refused, so the stream can run to its
  // end before finish() throws.
  if (!failure_.empty() || bytes.empty()) return;
  switch (charset_) {
    case Charset::utf8:
      feedUtf8(bytes);
      return;
    case Charset::ascii:
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) > 0x7F) {
          // The text before the bad byte still reaches the sink; offset_ + i counts from the start
          // of the body, as in decodeBodyText().
          if (i > 0) sink_(bytes.substr(0, i));
          fail(notAscii(offset_ + i));
          return;
        }
      }
      sink_(bytes);
      break;
    case Charset::latin1:
      latin1_.clear();
      for (unsigned char c : bytes)
        utf8::append(latin1_, c);
      sink_(latin1_);
      break;
  }
  offset_ += bytes.size();
}

// Passes on whole sequences and keeps a cut-off one in carry_, which offset_ doesn't count until
// it is complete. With pieces E2 82 and AC, the first leaves two bytes in carry_ and offset_ at 0;
// AC completes the sequence, which goes to the sink and moves offset_ to 3. If 41 came instead,
// the carry could no longer be completed, and the failure would name byte 0, where the sequence
// starts.
void BodyTextDecoder::feedUtf8(std::string_view bytes) {
  // First complete the sequence that the last piece cut off.
  while (!carry_.empty() && !bytes.empty()) {
    carry_.push_back(bytes.front());
    bytes.remove_prefix(1);
    if (utf8::isValid(carry_)) {
      sink_(carry_);
      offset_ += carry_.size();
      carry_.clear();
    } else if (utf8::truncatedTail(carry_) != carry_.size()) {
      fail(notUtf8(offset_));
      return;
    }
  }
  if (bytes.empty()) return;
  // A cut-off tail is set aside first, or the check below would report it as malformed.
  const std::string_view whole = bytes.substr(0, bytes.size() - utf8::truncatedTail(bytes));
  if (const auto bad = utf8::firstInvalid(whole); bad != std::string_view::npos) {
    if (bad > 0) sink_(whole.substr(0, bad));
    fail(notUtf8(offset_ + bad));
    return;
  }
  if (!whole.empty()) sink_(whole);
  offset_ += whole.size();
  carry_.assign(bytes.substr(whole.size()));
}

void BodyTextDecoder::fail(std::string message) {
  // A non-empty failure_ is what marks the decoder as failed, so message must not be empty.
  failure_ = std::move(message);
  carry_.clear();
}

void BodyTextDecoder::finish() {
  // A sequence still cut off is cut off by the end of the body.
  if (failure_.empty() && !carry_.empty()) fail(notUtf8(offset_));
  if (!failure_.empty()) throw std::runtime_error(failure_);
}

Request Request::fromTarget(std::string method, std::string_view target, Headers headers,
                            BodyReader reader) {
  return fromTarget(std::move(method), target, std::move(headers), streamOf(std::move(reader)));
}

Request Request::fromTarget(std::string method, std::string_view target, Headers headers,
                            BodyStream stream) {
  std::string_view path;
  std::string_view query;
  if (target == "*" && method == "OPTIONS") {
    // Asterisk form: a question about the server as a whole, answered like any preflight.
    path = target;
  } else if (!target.empty() && target.front() == '/') {
    auto question = target.find('?');
    path = target.substr(0, question);
    query = question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    // A fragment is never sent by clients; should one arrive, it is not part of the query.
    if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
    if (auto hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
  } else {
    // Absolute form ("http://host:4545/status?x=1"), which every server must accept; the path and
    // query are those of the URI, and its authority says nothing more than the Host field does.
    auto uri = urls::parse_uri(target);
    if (uri.has_error())
      throw BadTarget("Request target is not an absolute path or URI: " + std::string(target));
    const auto scheme = uri->scheme_id();
    if ((scheme != urls::scheme::http && scheme != urls::scheme::https) || !uri->has_authority())
      throw BadTarget("Request target is not an http URI: " + std::string(target));
    if (uri->has_userinfo()) throw BadTarget("Request target carries user information");
    // These views point into target's characters, not into uri, so they stay valid after this
    // block.
    path = uri->encoded_path();
    if (path.empty()) path = "/";
    if (uri->has_query()) query = uri->encoded_query();
  }
  // The path is only checked and keeps its escapes, so an encoded slash stays distinct from a real
  // one; the query is checked as it is decoded.
  checkEscapes(path, "path");
  QueryParameters parameters = parseFormQuery(query);
  return Request(std::move(method), std::string(path), std::string(query), std::move(parameters),
                 std::move(headers), std::move(stream));
}

Request::Request(std::string method, std::string path, std::string queryText, QueryParameters query,
                 Headers headers, BodyReader reader)
    : Request(std::move(method), std::move(path), std::move(queryText), std::move(query),
              std::move(headers), streamOf(std::move(reader))) {}

Request::Request(std::string method, std::string path, std::string queryText, QueryParameters query,
                 Headers headers, BodyStream stream)
    : method_(std::move(method)),
      path_(std::move(path)),
      queryText_(std::move(queryText)),
      query_(std::move(query)),
      headers_(std::move(headers)),
      stream_(std::move(stream)) {}

const std::string* Request::queryParameter(std::string_view name) const {
  auto it = query_.find(name);
  return it == query_.end() ? nullptr : &it->second;
}

std::string Request::pathAndQuery() const {
  return queryText_.empty() ? path_ : path_ + "?" + queryText_;
}

void Request::markBodyRead() {
  if (bodyRead_) throw std::logic_error("The request body has already been read");
  // The flag is set before the reading starts, so a read that failed cannot be repeated either.
  bodyRead_ = true;
}

asio::awaitable<std::string> Request::readText() {
  markBodyRead();
  std::string bytes;
  if (stream_) co_await stream_([&bytes](std::string_view piece) { bytes.append(piece); });
  co_return decodeBodyText(std::move(bytes), headers_.find("content-type"));
}

// The decoder copies sink when the coroutine starts running, so the caller must keep it alive
// until then.
asio::awaitable<void> Request::readTextPieces(const BodySink& sink) {
  markBodyRead();
  BodyTextDecoder decoder(headers_.find("content-type"), sink);
  if (stream_) co_await stream_([&decoder](std::string_view piece) { decoder.feed(piece); });
  // Reached only when the stream ended without throwing, so a connection failure wins over a
  // malformed body.
  decoder.finish();
}

}  // namespace tovra::http
