// The request as the layers and handlers see it: method as received, the path with its escapes
// left in place, the raw query and its decoded parameters, case-insensitive headers and a body
// that is read from the connection only when a handler asks for it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/asio.hpp"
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

class Request {
 public:
  // Reads the raw body bytes from the connection; called at most once.
  using BodyReader = std::function<asio::awaitable<std::string>()>;

  // Builds a request from what the HTTP parser saw. The target may be an absolute path with an
  // optional query, an http or https URI whose path and query are taken, or "*" for OPTIONS.
  // Throws BadTarget when `target` is none of these or cannot be decoded.
  static Request fromTarget(std::string method, std::string_view target, Headers headers,
                            BodyReader reader = {});

  Request(std::string method, std::string path, std::string queryText, QueryParameters query,
          Headers headers, BodyReader reader = {});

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

 private:
  std::string method_;
  std::string path_;
  std::string queryText_;
  QueryParameters query_;
  Headers headers_;
  BodyReader reader_;
  bool bodyRead_ = false;
};

}  // namespace tovra::http
