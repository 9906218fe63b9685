// The answer a handler produces; only the session loop turns it into bytes on a socket.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/http/headers.hpp"

namespace tovra::http {

struct Answer {
  unsigned status = 200;
  Headers headers;
  std::string body;

  // An answer whose body is `text` (sent as UTF-8 bytes) with "content-length" set to its byte
  // length and, when given, the content type.
  static Answer text(unsigned status, std::string text,
                     std::optional<std::string_view> contentType = std::nullopt);

  // Replaces the body and sets "content-length" to match it.
  void setBody(std::string bytes);
};

}  // namespace tovra::http
