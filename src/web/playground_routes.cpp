/*
 * Answers two guarded calls: one lists a printer's paper sizes, the other makes a test print from
 * a URL. A test print passes three stages in order: its body is read and checked for form, the
 * state's thread is asked whether to refuse it, and only then is it printed from this coroutine. A
 * malformed body gets a 400, while a refusal and a failure of the print itself come back as a
 * message with a tone.
 */
#include "web/playground_routes.hpp"

#include <boost/json.hpp>
#include <optional>

#include "engine/api/json_response.hpp"
#include "engine/log/console.hpp"
#include "engine/operator/playground.hpp"
#include "engine/operator/test_print.hpp"
#include "engine/printing/channel_value.hpp"
#include "web/state_calls.hpp"

namespace tovra::web {
namespace {

constexpr std::int64_t kMostCopies = 10;

// A test print as the page asks for it.
struct TestPrintCall {
  // Stays empty when the body leaves it out or sends null, which is distinct from an empty string.
  std::optional<std::string> printer;
  std::string url;
  double widthMm = operator_::Playground::kDefaultWidthMm;
  double heightMm = operator_::Playground::kDefaultHeightMm;
  std::int64_t copies = 1;
};

// The call in `text`; none when it is not a JSON object of these fields with their types and
// copies within the playground's choice.
std::optional<TestPrintCall> readTestPrint(std::string_view text) {
  boost::system::error_code ec;
  const auto body = boost::json::parse(text, ec);
  const auto* object = ec ? nullptr : body.if_object();
  if (!object) return std::nullopt;
  TestPrintCall call;
  for (const auto& [key, value] : *object) {
    // A null counts as left out, so the field keeps its default; keys not named below are passed
    // over too.
    if (value.is_null()) continue;
    if (key == "printer" || key == "url") {
      if (!value.is_string()) return std::nullopt;
      (key == "printer" ? call.printer.emplace() : call.url) = value.as_string();
    } else if (key == "width" || key == "height") {
      // Both 4 and 4.0 are taken, as either converts to double.
      if (!value.is_number()) return std::nullopt;
      (key == "width" ? call.widthMm : call.heightMm) = value.to_number<double>();
    } else if (key == "copies") {
      // Only a number written as an integer is held as int64: 10 passes, while 0, 11, 2.0 and "2"
      // each refuse the whole call.
      const auto* copies = value.if_int64();
      if (!copies || *copies < 1 || *copies > kMostCopies) return std::nullopt;
      call.copies = *copies;
    }
  }
  return call;
}

}  // namespace

void addPlaygroundRoutes(http::Router& router, const Guarded& guarded, operator_::AppState& app) {
  router.add("GET", "/api/paper-sizes",
             guarded([](http::Request& request) -> asio::awaitable<http::Answer> {
               const std::string* printer = request.queryParameter("printer");
               if (!printer || printer->empty())
                 co_return api::jsonResponse({{"message", "Name the printer"}}, 400);
               printing::Records sizes;
               try {
                 sizes = co_await operator_::paperSizesOf(*printer);
               } catch (...) {
                 const std::string text = "Error loading paper sizes: " +
                                          operator_::failureText(std::current_exception());
                 log::errorLine(text);
                 co_return api::jsonResponse({{"message", text}}, 500);
               }
               boost::json::array records;
               for (const auto& record : sizes)
                 records.push_back(printing::toJson(record));
               co_return api::jsonResponse({{"paperSizes", std::move(records)}});
             }));
  router.add("POST", "/api/test-print",
             guarded([&app](http::Request& request) -> asio::awaitable<http::Answer> {
               // Taken before the first co_await: the capture lives in the handler's lambda, not
               // in the coroutine's frame, while this reference stays with the frame.
               operator_::AppState& state = app;
               const auto call = readTestPrint(co_await request.readText());
               if (!call)
                 co_return api::jsonResponse(
                     {{"message",
                       "The body must be a JSON object with the strings printer and url, the "
                       "numbers width and height and copies from 1 to 10"}},
                     400);
               const printing::DownloadSettings downloads = state.serviceLoop().downloads();
               // The checks read the printer list, on the state's thread.
               auto check = [&state, printer = call->printer, url = call->url] {
                 return operator_::testPrintRefusal(state, printer, url);
               };
               // The check holds its own copies of the printer and URL, so `call` is still whole
               // for the print after this wait.
               const auto refusal = co_await readState(state.serviceLoop(), std::move(check));
               if (refusal) co_return api::jsonResponse(messageJson(*refusal));
               operator_::Outcome<printing::ChannelMap> outcome;
               try {
                 // The printer is dereferenced without a test here, so this line relies on
                 // testPrintRefusal to stop a call that names none.
                 outcome.value =
                     co_await operator_::printFromUrl(call->url, *call->printer, call->widthMm,
                                                      call->heightMm, call->copies, downloads);
               } catch (...) {
                 // Kept rather than answered here, so that success and failure both get their text
                 // and tone from testPrintOutcome.
                 outcome.error = std::current_exception();
               }
               co_return api::jsonResponse(messageJson(operator_::testPrintOutcome(outcome)));
             }));
}

}  // namespace tovra::web
