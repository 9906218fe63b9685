#include "web/state_routes.hpp"

#include <boost/json.hpp>

#include "engine/api/json_response.hpp"
#include "engine/printing/channel_value.hpp"

namespace tovra::web {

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
}

}  // namespace tovra::web
