// The playground's calls, each behind a session; the page keeps the tab's own choices and sends
// them with each call.
//
//   GET  /api/paper-sizes?printer=NAME  {"paperSizes": [...]}: the printer's sizes
//   POST /api/test-print                {"printer", "url", "width", "height", "copies"} (each may
//                                       be left out: no printer, no URL, the 4 x 6 inch label,
//                                       one copy); answers {"message", "tone"} once the print has
//                                       been handed over, or at once when a check stops it
//
// Paper sizes without a printer, or a test print whose body is not such a JSON object (copies
// from 1 to 10) are answered 400; paper sizes the printer bridge cannot read are answered 500 with
// the text of the error line it writes.
#pragma once

#include "engine/operator/app_state.hpp"
#include "web/state_routes.hpp"

namespace tovra::web {

void addPlaygroundRoutes(http::Router& router, const Guarded& guarded, operator_::AppState& app);

}  // namespace tovra::web
