// Path routing: the route table is data, walked in registration order. Paths are literal but for
// "{id}" segments, which match a segment of ASCII digits only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/http/handler.hpp"

namespace tovra::http {

struct Route {
  std::string method;
  std::string path;
  Handler handler;
};

// Whether `path` is one of `pattern`: equal, but that each "{id}" segment of the pattern matches a
// segment of one or more ASCII digits.
bool pathMatches(std::string_view pattern, std::string_view path);

class Router {
 public:
  // Registers a route; registering GET registers HEAD for the same path first. A HEAD route runs
  // the GET handler in full and then empties the body ("content-length" becomes "0").
  void add(std::string method, std::string path, Handler handler);

  // Answers with the first route whose method equals the request's method upper-cased and whose
  // path equals the request's path exactly, a "{id}" segment standing for one or more digits;
  // 404 "Route not found" when none does.
  asio::awaitable<Answer> operator()(Request& request) const;

 private:
  std::vector<Route> routes_;
};

}  // namespace tovra::http
