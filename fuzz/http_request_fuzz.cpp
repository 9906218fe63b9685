// A request head as the service reads it off a connection: Beast's parser with the service's head
// limit, the header fields copied into Headers, the target decoded by Request::fromTarget, and the
// bytes after the head decoded as body text by the request's content type.
//
// A target is either refused with BadTarget or decoded with every query name and value valid
// UTF-8, and a target in origin form gives back its path and query unchanged; every field can be
// found by its name in any case; body text is valid UTF-8 or refused with std::runtime_error.
#include <limits>
#include <string>

#include "engine/asio.hpp"
#include "engine/codec/ascii_case.hpp"
#include "engine/codec/utf8.hpp"
#include "engine/http/request.hpp"
#include "engine/http/server.hpp"
#include "harness.hpp"

namespace {

using tovra::fuzz::check;
namespace bhttp = boost::beast::http;
namespace http = tovra::http;
namespace utf8 = tovra::utf8;

void checkTarget(const http::Request& request, std::string_view target) {
  // A target in origin form comes back as it was sent (a fragment, never sent by clients, aside).
  if (target.starts_with('/') && target.find('#') == std::string_view::npos) {
    const std::string again = request.pathAndQuery();
    check(again == target || again + "?" == target, "path and query give back the target");
  }
  for (const auto& [name, value] : request.query()) {
    check(utf8::isValid(name) && utf8::isValid(value), "query parameters are valid UTF-8");
    check(request.queryParameter(name) == &value, "a query parameter is found by its name");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  boost::asio::const_buffer input(data, size);

  bhttp::request_parser<bhttp::empty_body> head;
  head.header_limit(static_cast<std::uint32_t>(http::ServerLimits{}.headLimit));
  head.body_limit(std::numeric_limits<std::uint64_t>::max());
  boost::beast::error_code ec;
  while (!head.is_header_done()) {
    const std::size_t used = head.put(input, ec);
    input += used;
    if (ec || used == 0) break;
  }
  if (!head.is_header_done()) return 0;

  const auto& message = head.get();
  http::Headers headers;
  std::size_t fields = 0;
  for (const auto& field : message) {
    headers.append(field.name_string(), field.value());
    ++fields;
  }
  check(headers.size() <= fields, "repeated fields are joined");
  for (const auto& field : message) {
    const std::string* value = headers.find(tovra::ascii::upperCased(field.name_string()));
    check(value != nullptr, "a field is found by its name in upper case");
    check(value->find(field.value()) != std::string::npos, "a field's value is kept");
  }

  const std::string_view target = message.target();
  std::optional<http::Request> request;
  try {
    request.emplace(
        http::Request::fromTarget(std::string(message.method_string()), target, headers));
  } catch (const http::BadTarget&) {
    return 0;
  }
  checkTarget(*request, target);

  std::string body(static_cast<const char*>(input.data()), input.size());
  try {
    const std::string text = http::decodeBodyText(std::move(body), request->header("content-type"));
    check(utf8::isValid(text), "body text is valid UTF-8");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
