// The console's static files: GET of "/" (the page), "/index.html", the modules, the stylesheet
// and the fonts, from the table compiled into the program. They hold no state, so they need no
// session; the guard's Host check applies to them as to every call.
#pragma once

#include <optional>
#include <string_view>

#include "engine/http/router.hpp"
#include "web/page_files.hpp"

namespace tovra::web {

// What the page may load: only this listener, but for the playground's preview, which shows an
// image from any web address (or a data: URL). Nothing inline runs or styles.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' http: https: data:; frame-ancestors 'none'; "
    "base-uri 'none'; form-action 'none'";

// The content type a served path is sent with, by its extension; none for one the console does
// not serve.
std::optional<std::string_view> contentTypeOf(std::string_view path);

void addPageRoutes(http::Router& router, std::span<const EmbeddedFile> files = pageFiles());

}  // namespace tovra::web
