/*
 * Matches requests against a table scanned from the front, so an earlier entry hides a later one
 * that fits the same request. Methods are upper-cased both when stored and when looked up, which
 * makes their case irrelevant, while literal path text compares case-sensitively.
 */
#include "engine/http/router.hpp"

#include <utility>

#include "engine/codec/ascii_case.hpp"

namespace tovra::http {
namespace {

// Runs the GET handler in full, then drops the body of its answer.
Handler headOf(Handler get) {
  return [get = std::move(get)](Request& request) -> asio::awaitable<Answer> {
    Answer answer = co_await get(request);
    if (answer.headers.contains("content-length")) answer.headers.set("content-length", "0");
    answer.body.clear();
    co_return answer;
  };
}

}  // namespace

bool pathMatches(std::string_view pattern, std::string_view path) {
  constexpr std::string_view kId = "{id}";
  for (;;) {
    const auto at = pattern.find(kId);
    if (at == std::string_view::npos) return pattern == path;
    // For "/jobs/{id}/log" and "/jobs/42/log", "/jobs/" is compared and cut, then "42", and the
    // next pass compares "/log" whole. A path shorter than the literal fails here, so the cut
    // below stays in range.
    if (path.substr(0, at) != pattern.substr(0, at)) return false;
    path.remove_prefix(at);
    pattern.remove_prefix(at + kId.size());
    std::size_t digits = 0;
    while (digits < path.size() && path[digits] >= '0' && path[digits] <= '9')
      ++digits;
    if (digits == 0) return false;
    path.remove_prefix(digits);
  }
}

void Router::add(std::string method, std::string path, Handler handler) {
  method = ascii::upperCased(method);
  // Copies path and handler, since the next line moves them away.
  if (method == "GET") routes_.push_back({"HEAD", path, headOf(handler)});
  routes_.push_back({std::move(method), std::move(path), std::move(handler)});
}

asio::awaitable<Answer> Router::operator()(Request& request) const {
  const std::string method = ascii::upperCased(request.method());
  for (const auto& route : routes_) {
    if (route.method == method && pathMatches(route.path, request.path()))
      co_return co_await route.handler(request);
  }
  co_return Answer::text(404, "Route not found");
}

}  // namespace tovra::http
