/*
 * Registers a GET route for each embedded file whose extension has a known content type. The
 * handler made for a file copies its bytes into a new answer on each request and adds the page's
 * security policy.
 */
#include "web/page_routes.hpp"

#include <array>
#include <utility>

namespace tovra::web {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kContentTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".otf", "font/otf"},
    {".ttf", "font/ttf"},
    {".woff2", "font/woff2"},
}};

// The handler keeps a reference to `file`, so the table behind the span must outlive the router.
http::Handler serve(const EmbeddedFile& file, std::string_view contentType) {
  return [&file, contentType](http::Request&) -> asio::awaitable<http::Answer> {
    http::Answer answer = http::Answer::text(200, std::string(file.bytes), contentType);
    answer.headers.set("Content-Security-Policy", std::string(kContentSecurityPolicy));
    co_return answer;
  };
}

}  // namespace

std::optional<std::string_view> contentTypeOf(std::string_view path) {
  for (const auto& [extension, type] : kContentTypes) {
    if (path.ends_with(extension)) return type;
  }
  return std::nullopt;
}

void addPageRoutes(http::Router& router, std::span<const EmbeddedFile> files) {
  for (const EmbeddedFile& file : files) {
    const auto type = contentTypeOf(file.path);
    // A file with an unlisted extension gets no route at all, rather than a guessed type.
    if (!type) continue;
    router.add("GET", std::string(file.path), serve(file, *type));
    if (file.path == "/index.html") router.add("GET", "/", serve(file, *type));
  }
}

}  // namespace tovra::web
