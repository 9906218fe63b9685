#include "engine/api/endpoints.hpp"

#include <boost/json.hpp>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/api/error_envelope.hpp"
#include "engine/api/image_base64.hpp"
#include "engine/api/json_response.hpp"
#include "engine/api/raw_print_body.hpp"
#include "engine/codec/number.hpp"
#include "engine/printing/channel_error.hpp"
#include "engine/printing/print_names.hpp"
#include "engine/printing/printer.hpp"
#include "engine/printing/printing_channel.hpp"

namespace tovra::api {
namespace {

namespace bj = boost::json;
using http::Answer;
using http::Request;

// Both print handlers fall back to these, so a size or copy count left out means the same by URL
// and by body.
constexpr double kDefaultWidth = 101.6;
constexpr double kDefaultHeight = 152.4;
constexpr std::int64_t kDefaultCopies = 1;
constexpr std::string_view kDefaultJobName = "Tovra API Job";

// std::isspace would depend on the locale and is undefined for negative char values, which bytes
// of UTF-8 text can be; this test has neither limit.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

bj::array toJsonList(const printing::Records& records) {
  bj::array list;
  list.reserve(records.size());
  for (const auto& record : records)
    list.push_back(printing::toJson(record));
  return list;
}

const char* jsonTypeName(bj::kind kind) {
  switch (kind) {
    case bj::kind::null:
      return "null";
    case bj::kind::bool_:
      return "a boolean";
    case bj::kind::int64:
    case bj::kind::uint64:
    case bj::kind::double_:
      return "a number";
    case bj::kind::string:
      return "a string";
    case bj::kind::array:
      return "an array";
    case bj::kind::object:
      return "an object";
  }
  return "a value";
}

const char* jsonTypeName(const bj::value& value) {
  return jsonTypeName(value.kind());
}

// Builds texts such as: Member "width" must be a number, not a string. Because it never returns,
// realMember and integerMember can end with the call and need no return value after it.
[[noreturn]] void wrongType(std::string_view member, std::string_view wanted,
                            const bj::value& value) {
  throw std::invalid_argument("Member \"" + std::string(member) + "\" must be " +
                              std::string(wanted) + ", not " + jsonTypeName(value));
}

// A member that is absent or null reads as nullptr.
const bj::value* member(const bj::object& body, std::string_view name) {
  const bj::value* value = body.if_contains(name);
  return value == nullptr || value->is_null() ? nullptr : value;
}

// The pointer returned leads into body and is valid only as long as body is neither changed nor
// destroyed; nullptr means absent or null, while another type throws.
const bj::string* stringMember(const bj::object& body, std::string_view name) {
  const bj::value* value = member(body, name);
  if (value == nullptr) return nullptr;
  if (!value->is_string()) wrongType(name, "a string", *value);
  return &value->get_string();
}

double realMember(const bj::object& body, std::string_view name, double fallback) {
  const bj::value* value = member(body, name);
  if (value == nullptr) return fallback;
  // Boost.JSON keeps 100, a whole number above the signed range and 100.5 as three different
  // kinds, so each is converted on its own.
  if (value->is_int64()) return static_cast<double>(value->get_int64());
  if (value->is_uint64()) return static_cast<double>(value->get_uint64());
  if (value->is_double()) return value->get_double();
  wrongType(name, "a number", *value);
}

std::int64_t integerMember(const bj::object& body, std::string_view name, std::int64_t fallback) {
  const bj::value* value = member(body, name);
  if (value == nullptr) return fallback;
  if (value->is_int64()) return value->get_int64();
  // Boost.JSON parses a whole number as unsigned only when it exceeds 9223372036854775807, so it
  // cannot fit the result. A number such as 2.0 is a double and falls through to wrongType.
  if (value->is_uint64())
    throw std::invalid_argument("Member \"" + std::string(name) + "\" is too large");
  wrongType(name, "a whole number", *value);
}

std::optional<bool> boolMember(const bj::object& body, std::string_view name) {
  const bj::value* value = member(body, name);
  if (value == nullptr) return std::nullopt;
  if (!value->is_bool()) wrongType(name, "a boolean", *value);
  return value->get_bool();
}

// "dither" of a query: true or false, in words or as 1 and 0; anything else is left out.
std::optional<bool> queryFlag(const std::string* text) {
  if (text == nullptr) return std::nullopt;
  if (*text == "true" || *text == "1") return true;
  if (*text == "false" || *text == "0") return false;
  return std::nullopt;
}

asio::awaitable<Answer> printers(Request&) {
  auto list = co_await printing::Printer{}.getPrinters();
  bj::object body;
  body["status"] = "success";
  body["printers"] = toJsonList(list);
  co_return jsonResponse(body);
}

asio::awaitable<Answer> paperSizes(Request& request) {
  const std::string* printer = request.queryParameter("printer");
  if (printer == nullptr || printer->empty())
    co_return errorEnvelope(400, "Missing printer query parameter");
  if (auto refusal = printing::printerNameRefusal(*printer)) co_return errorEnvelope(400, *refusal);
  auto sizes = co_await printing::Printer{}.getPaperSizes(*printer);
  bj::object body;
  body["status"] = "success";
  body["printer"] = *printer;
  body["paperSizes"] = toJsonList(sizes);
  co_return jsonResponse(body);
}

asio::awaitable<Answer> printUrl(Request& request, printing::DownloadSettings downloads) {
  const std::string* url = request.queryParameter("url");
  const std::string* printer = request.queryParameter("printer");
  if (url == nullptr || printer == nullptr)
    co_return errorEnvelope(400, "Missing url or printer parameter");
  if (auto refusal = printing::printerNameRefusal(*printer)) co_return errorEnvelope(400, *refusal);
  auto number = [&](std::string_view name, double fallback) {
    const std::string* text = request.queryParameter(name);
    return text ? parseDecimalReal(*text).value_or(fallback) : fallback;
  };
  const std::string* copiesText = request.queryParameter("copies");
  const std::int64_t copies =
      copiesText ? parseWholeNumber(*copiesText).value_or(kDefaultCopies) : kDefaultCopies;
  printing::PrintOptions options;
  if (const std::string* rotate = request.queryParameter("rotate")) options.rotate = *rotate;
  options.dither = queryFlag(request.queryParameter("dither"));
  auto result = co_await printing::Printer{}.fetchAndPrintRemote(
      *url, *printer, number("width", kDefaultWidth), number("height", kDefaultHeight), copies,
      std::move(downloads), std::move(options));
  co_return jsonResponse(printing::toJson(result).as_object());
}

// The announced body length, or 0.
std::size_t announcedLength(const Request& request) {
  const std::string* text = request.header("content-length");
  if (text == nullptr) return 0;
  const auto length = parseWholeNumber(*text).value_or(0);
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

// A print the printing host has no room for, answered as the host's own refusal would be.
Answer busyResult(const printing::ChannelError& busy) {
  bj::object body;
  body["status"] = "error";
  if (busy.message())
    body["message"] = *busy.message();
  else
    body["message"] = nullptr;
  return jsonResponse(body);
}

asio::awaitable<Answer> printRaw(Request& request) {
  // Room for the image is taken before the body is read, from the length it announces, and grows
  // with the text as it arrives: a print the host has no room for is refused at its first piece,
  // and the rest of its body is never read. The read still starts, so that a body over the HTTP
  // layer's limit is answered 413 as any other.
  const auto channel = printing::channel();
  const std::size_t announced = announcedLength(request);
  printing::PrintBudget::Reservation room;
  std::optional<printing::ChannelError> refused;
  std::size_t received = 0;
  try {
    room = channel->reservePrint(announced);
  } catch (const printing::ChannelError& busy) {
    refused = busy;
  }

  // The body is parsed as it arrives and the image decoded on the way: neither the body's text
  // nor a parsed copy of it is ever held. The checks below then run in the order they would on
  // the parsed body, so the same failure wins when several apply.
  RawPrintBody body(refused ? 0 : announced);
  try {
    co_await request.readTextPieces([&](std::string_view text) {
      if (refused) throw *refused;
      received += text.size();
      if (received > room.bytes()) channel->growPrint(room, received);
      body.feed(text);
    });
  } catch (const printing::ChannelError& busy) {
    co_return busyResult(busy);
  }
  if (refused) co_return busyResult(*refused);
  body.finish();
  if (body.kind() != bj::kind::object) {
    throw std::invalid_argument(std::string("The request body must be a JSON object, not ") +
                                jsonTypeName(body.kind()));
  }
  const bj::object& members = body.members();
  const bj::string* image = stringMember(members, "image");
  const bj::string* printer = stringMember(members, "printer");
  if (image == nullptr || printer == nullptr)
    co_return errorEnvelope(400, "Missing image (base64) or printer");
  if (auto refusal = printing::printerNameRefusal(*printer)) co_return errorEnvelope(400, *refusal);

  printing::Bytes bytes = body.takeImage();

  const double width = realMember(members, "width", kDefaultWidth);
  const double height = realMember(members, "height", kDefaultHeight);
  const std::int64_t copies = integerMember(members, "copies", kDefaultCopies);
  const bj::string* jobName = stringMember(members, "jobName");
  std::string printerName(*printer);
  std::string job = jobName ? std::string(*jobName) : std::string(kDefaultJobName);
  printing::PrintOptions options;
  if (const bj::string* rotate = stringMember(members, "rotate")) options.rotate = *rotate;
  options.dither = boolMember(members, "dither");

  auto result = co_await printing::Printer{}.printDocument(std::move(printerName), std::move(bytes),
                                                           width, height, copies, std::move(job),
                                                           std::move(room), std::move(options));
  co_return jsonResponse(printing::toJson(result).as_object());
}

asio::awaitable<Answer> status(Request&) {
  bj::object status;
  status["status"] = "active";
  status["product"] = "Tovra SaaS Engine";
  status["version"] = "1.0.0";
  co_return jsonResponse(status);
}

}  // namespace

std::optional<double> parseDecimalReal(std::string_view text) {
  text = trimmed(text);
  // sign? digits* ("." digits*)? (e|E sign? digits+)?, with at least one digit before the exponent
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  if (auto value = number::readDecimal(text)) return value;
  // Too large for a double: an infinity of its sign, which the printing host refuses as a size.
  return text.front() == '-' ? -HUGE_VAL : HUGE_VAL;
}

std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
  text = trimmed(text);
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size()) return std::nullopt;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
  }
  return number::readInteger(text);
}

void addServiceRoutes(http::Router& router, const printing::DownloadSettings& downloads) {
  router.add("GET", "/v1/printers", enveloped(printers));
  router.add("GET", "/v1/printers/paper-sizes", enveloped(paperSizes));
  router.add("GET", "/v1/print/url",
             enveloped([downloads](Request& request) { return printUrl(request, downloads); }));
  router.add("POST", "/v1/print/raw", enveloped(printRaw));
  addStatusRoute(router);
}

void addStatusRoute(http::Router& router) {
  router.add("GET", "/status", status);
}

}  // namespace tovra::api
