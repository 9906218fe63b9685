// The console's pages, styles, modules and fonts, compiled into the program (the table is made at
// build time from src/web/pages and the fonts; see cmake/embed_files.cmake): nothing beside the
// binary is read when it runs.
#pragma once

#include <span>
#include <string_view>

namespace tovra::web {

struct EmbeddedFile {
  // The path it is served at, "/index.html", "/fonts/Inter-Regular.otf".
  std::string_view path;
  std::string_view bytes;
};

std::span<const EmbeddedFile> pageFiles();

}  // namespace tovra::web
