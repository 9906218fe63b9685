#include "web/state_routes.hpp"

#include <boost/json.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/api/json_response.hpp"
#include "engine/operator/port_settings.hpp"
#include "engine/printing/channel_value.hpp"
#include "web/state_calls.hpp"

namespace tovra::web {
namespace {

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
// is being sent are told by the next one), and again after each quiet kEventRefresh. The lines
// are made on the state's thread, each as its notification comes, and sent from here.
asio::awaitable<void> streamEvents(operator_::AppState& app, http::BodyWriter& out) {
  struct Feed {
    explicit Feed(asio::any_io_executor executor) : changed(std::move(executor)) {}
    SteadyTimer changed;
    std::optional<std::string> line;
  };
  const auto executor = co_await asio::this_coro::executor;
  auto feed = std::make_shared<Feed>(executor);
  operator_::ServiceLoop& loop = app.serviceLoop();
  // The subscription is made, held and ended on the state's thread only.
  auto subscription = std::make_shared<operator_::Subscription>();
  loop.toStateThread([&app, subscription, weak = std::weak_ptr<Feed>(feed), executor] {
    auto send = [weak, executor](std::string line) {
      asio::post(executor, [weak, line = std::move(line)]() mutable {
        if (const auto feed = weak.lock()) {
          feed->line = std::move(line);
          feed->changed.cancel();
        }
      });
    };
    send(stateLine(app));
    *subscription =
        app.subscribe([&app, send](operator_::AppState::Changes) { send(stateLine(app)); });
  });

  std::string last;
  for (;;) {
    bool written = true;
    while (written && feed->line) {
      last = *std::exchange(feed->line, std::nullopt);
      written = co_await out.write(last);
    }
    if (!written) break;
    feed->changed.expires_after(kEventRefresh);
    auto [ec] = co_await feed->changed.async_wait();
    // The connection has closed.
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
      break;
    if (!ec && !feed->line && !last.empty()) feed->line = last;
  }
  loop.toStateThread([subscription = std::move(subscription)] { subscription->reset(); });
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
  // Each handler reaches `app` before its first wait only, and hands the state's thread named
  // functions rather than temporaries inside a co_await.
  using State = boost::json::object;
  router.add("GET", "/api/state", guarded([&app](http::Request&) -> asio::awaitable<http::Answer> {
               auto read = [&app] { return stateJson(app); };
               State state = co_await readState(app.serviceLoop(), std::move(read));
               co_return api::jsonResponse(std::move(state));
             }));
  router.add("GET", "/api/events", guarded([&app](http::Request&) -> asio::awaitable<http::Answer> {
               http::Answer answer = http::Answer::text(200, "", "application/x-ndjson");
               answer.stream = [&app](http::BodyWriter& out) { return streamEvents(app, out); };
               co_return answer;
             }));
  router.add("POST", "/api/refresh",
             guarded([&app](http::Request&) -> asio::awaitable<http::Answer> {
               std::function<void(std::function<void(State)>)> refresh =
                   [&app](std::function<void(State)> done) {
                     app.fetchPrinters([&app, done] { done(stateJson(app)); });
                   };
               State state = co_await atState<State>(app.serviceLoop(), std::move(refresh));
               co_return api::jsonResponse(std::move(state));
             }));
  router.add(
      "POST", "/api/default-printer",
      guarded([&app](http::Request& request) -> asio::awaitable<http::Answer> {
        operator_::AppState& state = app;
        auto name = co_await bodyString(request, "name");
        if (!name) co_return badBody("name");
        using Made = std::pair<std::exception_ptr, State>;
        std::function<void(std::function<void(Made)>)> makeDefault =
            [&state, printer = std::move(*name)](std::function<void(Made)> done) {
              state.setDefaultPrinter(printer, [&state, done](std::exception_ptr error) {
                done({error, error ? State{} : stateJson(state)});
              });
            };
        Made made = co_await atState<Made>(state.serviceLoop(), std::move(makeDefault));
        if (made.first)
          co_return api::jsonResponse({{"message", operator_::failureText(made.first)}}, 500);
        co_return api::jsonResponse(std::move(made.second));
      }));
  router.add("POST", "/api/retry", guarded([&app](http::Request&) -> asio::awaitable<http::Answer> {
               auto retry = [&app] {
                 app.initServer([] { return true; });
                 return stateJson(app);
               };
               State state = co_await readState(app.serviceLoop(), std::move(retry));
               co_return api::jsonResponse(std::move(state));
             }));
  router.add("POST", "/api/port",
             guarded([&app](http::Request& request) -> asio::awaitable<http::Answer> {
               operator_::AppState& state = app;
               auto text = co_await bodyString(request, "port");
               if (!text) co_return badBody("port");
               auto apply = [&state, portText = std::move(*text)] {
                 operator_::PortSettings settings(state);
                 settings.setPortText(portText);
                 return messageJson(settings.applyChanges([] { return true; }));
               };
               State message = co_await readState(state.serviceLoop(), std::move(apply));
               co_return api::jsonResponse(std::move(message));
             }));
}

}  // namespace tovra::web
