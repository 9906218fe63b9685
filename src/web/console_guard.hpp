// The console's outer checks, before any route: the request must name the console itself as its
// host (a page on a rebound DNS name reaches the port but names its own host), and a call that
// changes something must come from the console's own origin. Every answer tells the browser to
// keep it out of caches and frames.
#pragma once

#include <functional>

#include "engine/http/handler.hpp"

namespace tovra::web {

// `port` tells the port the console listens on. A Host other than 127.0.0.1:port,
// localhost:port or [::1]:port is answered 421; a method other than GET and HEAD without an Origin
// of "http://" and that host is answered 403.
http::Middleware consoleGuard(std::function<unsigned short()> port);

// Lets a request through to `inner` only when its "X-Tovra-Console" header holds a session token
// that `isSession` knows; 401 otherwise.
http::Handler requireSession(std::function<bool(std::string_view)> isSession, http::Handler inner);

}  // namespace tovra::web
