// The console's calls over the operator's state, each behind a session.
//
//   GET  /api/state            {"serverInfo", "isServerRunning", "port", "printers", "isLoading"}
//   GET  /api/events           the state as a JSON line at once and after each change, chunked,
//                              for as long as the page reads it
//   POST /api/refresh          reads the printers again; answers the state
//   POST /api/default-printer  {"name"}: makes it the default; answers the state
//   POST /api/retry            starts the print service again; answers the state at once
//   POST /api/port             {"port": text}: Apply Changes; answers {"message", "tone"}
//
// A body that is not a JSON object of the named strings is answered 400.
#pragma once

#include <functional>

#include "engine/http/router.hpp"
#include "engine/operator/app_state.hpp"
#include "engine/operator/message.hpp"

namespace tovra::web {

using Guarded = std::function<http::Handler(http::Handler)>;

// The app state as the page reads it.
boost::json::object stateJson(const operator_::AppState& app);

// A message for the operator (a snackbar) as the page reads it: {"message", "tone"}, the tone
// "default", "error" or "success".
boost::json::object messageJson(const operator_::Message& message);

void addStateRoutes(http::Router& router, const Guarded& guarded, operator_::AppState& app);

}  // namespace tovra::web
