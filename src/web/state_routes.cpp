#include "web/state_routes.hpp"

#include <boost/json.hpp>
#include <chrono>
#include <memory>
#include <utility>

#include "engine/api/json_response.hpp"
#include "engine/operator/port_settings.hpp"
#include "engine/printing/channel_value.hpp"

namespace tovra::web {
namespace {

// Waits until the callback made by `start` has been called, on this loop.
asio::awaitable<void> untilDone(const std::function<void(std::function<void()>)>& start) {
  auto signal = std::make_shared<SteadyTimer>(co_await asio::this_coro::executor,
                                              SteadyTimer::time_point::max());
  auto done = std::make_shared<bool>(false);
  start([signal, done] {
    *done = true;
    signal->cancel();
  });
  if (!*done) co_await signal->async_wait();
}

// The string `name` of the request's JSON object body; none when the body is not one.
asio::awaitable<std::optional<std::string>> bodyString(http::Request& request, const char* name) {
  boost::system::error_code ec;
  const auto body = boost::json::parse(co_await request.readText(), ec);
  const auto* object = ec ? nullptr : body.if_object();
  const auto* value = object ? object->if_contains(name) : nullptr;
  if (!value || !value->is_string()) co_return std::nullopt;
  co_return std::string(value->as_string());
}

// How often a quiet event stream sends the state again: well within the connection's transfer
// timeout, which ends a stream that sends nothing.
constexpr std::chrono::seconds kEventRefresh{20};

// The app state as one line of the event stream.
std::string stateLine(const operator_::AppState& app) {
  return boost::json::serialize(stateJson(app)) + "\n";
}

// The event stream's body: the state at once, after each change (changes that come while a line
// is being sent are told by the next one), and again after each quiet kEventRefresh.
asio::awaitable<void> streamEvents(operator_::AppState& app, http::BodyWriter& out) {
  auto changed = std::make_shared<SteadyTimer>(co_await asio::this_coro::executor);
  auto pending = std::make_shared<bool>(true);
  const operator_::Subscription subscription =
      app.subscribe([changed, pending](operator_::AppState::Changes) {
        *pending = true;
        changed->cancel();
      });
  for (;;) {
    if (std::exchange(*pending, false) && !co_await out.write(stateLine(app))) co_return;
    changed->expires_after(kEventRefresh);
    auto [ec] = co_await changed->async_wait();
    // The connection has closed: the state may be gone with the console.
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
      co_return;
    if (!ec) *pending = true;
  }
}

http::Answer badBody(const char* name) {
  return api::jsonResponse(
      {{"message", std::string("The body must be a JSON object with the string ") + name}}, 400);
}

const char* toneName(operator_::Message::Tone tone) {
  switch (tone) {
    case operator_::Message::Tone::Error:
      return "error";
    case operator_::Message::Tone::Success:
      return "success";
    default:
      return "default";
  }
}

}  // namespace

boost::json::object messageJson(const operator_::Message& message) {
  return {{"message", message.text}, {"tone", toneName(message.tone)}};
}

boost::json::object stateJson(const operator_::AppState& app) {
  boost::json::array printers;
  for (const auto& record : app.printers())
    printers.push_back(printing::toJson(record));
  return {{"serverInfo", app.serverStatus()},
          {"isServerRunning", app.isServerRunning()},
          {"port", app.port()},
          {"printers", std::move(printers)},
          {"isLoading", app.isLoading()}};
}

void addStateRoutes(http::Router& router, const Guarded& guarded, operator_::AppState& app) {
  router.add("GET", "/api/state", guarded([&app](http::Request&) -> asio::awaitable<http::Answer> {
               co_return api::jsonResponse(stateJson(app));
             }));
  router.add("GET", "/api/events", guarded([&app](http::Request&) -> asio::awaitable<http::Answer> {
               http::Answer answer = http::Answer::text(200, "", "application/x-ndjson");
               answer.stream = [&app](http::BodyWriter& out) { return streamEvents(app, out); };
               co_return answer;
             }));
  router.add("POST", "/api/refresh",
             guarded([&app](http::Request&) -> asio::awaitable<http::Answer> {
               co_await untilDone(
                   [&app](std::function<void()> done) { app.fetchPrinters(std::move(done)); });
               co_return api::jsonResponse(stateJson(app));
             }));
  router.add("POST", "/api/default-printer",
             guarded([&app](http::Request& request) -> asio::awaitable<http::Answer> {
               auto name = co_await bodyString(request, "name");
               if (!name) co_return badBody("name");
               auto failure = std::make_shared<std::exception_ptr>();
               co_await untilDone([&](std::function<void()> done) {
                 app.setDefaultPrinter(std::move(*name), [failure, done](std::exception_ptr error) {
                   *failure = error;
                   done();
                 });
               });
               if (*failure)
                 co_return api::jsonResponse({{"message", operator_::failureText(*failure)}}, 500);
               co_return api::jsonResponse(stateJson(app));
             }));
  router.add("POST", "/api/retry", guarded([&app](http::Request&) -> asio::awaitable<http::Answer> {
               app.initServer([] { return true; });
               co_return api::jsonResponse(stateJson(app));
             }));
  router.add("POST", "/api/port",
             guarded([&app](http::Request& request) -> asio::awaitable<http::Answer> {
               auto text = co_await bodyString(request, "port");
               if (!text) co_return badBody("port");
               operator_::PortSettings settings(app);
               settings.setPortText(std::move(*text));
               const auto message = settings.applyChanges([] { return true; });
               co_return api::jsonResponse(messageJson(message));
             }));
}

}  // namespace tovra::web
