// The request as the layers and handlers see it: method as received, the path with its escapes
// left in place, the raw query and its decoded parameters, case-insensitive headers and a body
// that is read from the connection only when a handler asks for it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/asio.hpp"
#include "engine/http/headers.hpp"

namespace tovra::http {

// Query parameters decoded as an HTML form; a repeated name keeps its last value.
using QueryParameters = std::map<std::string, std::string, std::less<>>;

// The request target could not be decoded (a malformed percent escape, bad UTF-8).
struct BadTarget : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The request body is larger than the server accepts. The HTTP layer answers 413 whatever the
// handler makes of it, so handlers should let it pass.
struct BodyTooLarge : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Splits `query` at "&" and "=", reads "+" as a space and decodes percent escapes as UTF-8.
// Throws BadTarget when an escape is malformed or the decoded bytes are not UTF-8.
QueryParameters parseFormQuery(std::string_view query);

// Decodes body bytes by the character set that `contentType` names: UTF-8, US-ASCII or
// ISO-8859-1 (and their registered aliases); UTF-8 for anything else. Throws std::runtime_error
// naming the problem when the bytes are not valid in that character set.
std::string decodeBodyText(std::string bytes, const std::string* contentType);

// Receives a body, as bytes or as text, piece by piece in arrival order.
using BodySink = std::function<void(std::string_view)>;

enum class BodyCharset { utf8, ascii, latin1 };

// Decodes a body as decodeBodyText does, one piece at a time, without holding it: the text goes
// to the sink as it is decoded (a UTF-8 sequence cut between pieces waits for its end). At the
// first malformed byte the text stops; finish() then throws the failure that decodeBodyText
// would throw for the whole body, so a caller can read the rest of the body first.
class BodyTextDecoder {
 public:
  BodyTextDecoder(const std::string* contentType, BodySink sink);

  void feed(std::string_view bytes);
  // Throws std::runtime_error when the body was not valid in its character set.
  void finish();

 private:
  void feedUtf8(std::string_view bytes);
  void fail(std::string message);

  BodyCharset charset_;
  BodySink sink_;
  std::uint64_t offset_ = 0;  // bytes of the body accepted so far
  std::string carry_;         // a UTF-8 sequence cut off at the end of the last piece
  std::string latin1_;        // the UTF-8 form of the current ISO-8859-1 piece
  std::string failure_;
};

class Request {
 public:
  // Reads the raw body bytes from the connection at once; called at most once.
  using BodyReader = std::function<asio::awaitable<std::string>()>;
  // Passes the raw body bytes to the sink as they arrive from the connection; called at most
  // once. Failures of the connection (BodyTooLarge among them) are thrown once the sink has seen
  // what arrived before them.
  using BodyStream = std::function<asio::awaitable<void>(const BodySink&)>;

  // Builds a request from what the HTTP parser saw. The target may be an absolute path with an
  // optional query, an http or https URI whose path and query are taken, or "*" for OPTIONS.
  // Throws BadTarget when `target` is none of these or cannot be decoded.
  static Request fromTarget(std::string method, std::string_view target, Headers headers,
                            BodyReader reader = {});
  static Request fromTarget(std::string method, std::string_view target, Headers headers,
                            BodyStream stream);

  Request(std::string method, std::string path, std::string queryText, QueryParameters query,
          Headers headers, BodyReader reader = {});
  Request(std::string method, std::string path, std::string queryText, QueryParameters query,
          Headers headers, BodyStream stream);

  const std::string& method() const { return method_; }
  const std::string& path() const { return path_; }
  const std::string& queryText() const { return queryText_; }
  const QueryParameters& query() const { return query_; }
  const Headers& headers() const { return headers_; }

  // The value of a query parameter, or nullptr when the name is absent.
  const std::string* queryParameter(std::string_view name) const;
  // The value of a header (repeats joined with ","), or nullptr when absent.
  const std::string* header(std::string_view name) const { return headers_.find(name); }

  // The path followed by "?" and the query text when there is one, as the logs write it.
  std::string pathAndQuery() const;

  // Reads the whole body and decodes it as text (see decodeBodyText). The body can be read
  // once; a second call throws.
  asio::awaitable<std::string> readText();

  // Reads the whole body and passes its text to `sink` piece by piece as it arrives, so that the
  // body is never held whole. Fails as readText() would, after the whole body has been read; the
  // sink has then seen the text up to the first malformed byte. Shares readText()'s single read.
  asio::awaitable<void> readTextPieces(const BodySink& sink);

  // Calls `onLeft` once, on the service loop, when the client closes its end of the connection
  // while the request is handled (a handler that waits long stops then). Set by the server; a
  // request without one never calls it.
  using DepartureWatch = std::function<void(std::function<void()> onLeft)>;
  void setDepartureWatch(DepartureWatch watch) { departure_ = std::move(watch); }
  void onClientLeft(std::function<void()> onLeft) const {
    if (departure_) departure_(std::move(onLeft));
  }

 private:
  void markBodyRead();

  std::string method_;
  std::string path_;
  std::string queryText_;
  QueryParameters query_;
  Headers headers_;
  BodyStream stream_;
  DepartureWatch departure_;
  bool bodyRead_ = false;
};

}  // namespace tovra::http
