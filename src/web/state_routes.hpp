// The console's calls over the operator's state, each behind a session.
//
//   GET /api/state   {"serverInfo", "isServerRunning", "port", "printers", "isLoading"}
#pragma once

#include <functional>

#include "engine/http/router.hpp"
#include "engine/operator/app_state.hpp"

namespace tovra::web {

using Guarded = std::function<http::Handler(http::Handler)>;

// The app state as the page reads it.
boost::json::object stateJson(const operator_::AppState& app);

void addStateRoutes(http::Router& router, const Guarded& guarded, operator_::AppState& app);

}  // namespace tovra::web
