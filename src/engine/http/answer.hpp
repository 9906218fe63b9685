// The answer a handler produces; only the session loop turns it into bytes on a socket.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/asio.hpp"
#include "engine/http/answer_headers.hpp"

namespace tovra::http {

// Where a streamed answer writes its body, piece by piece.
class BodyWriter {
 public:
  virtual ~BodyWriter() = default;
  // Sends `piece` (one chunk; an empty piece sends nothing). False when the connection has ended:
  // the client went, a deadline passed or the server stopped; the writer then returns.
  virtual asio::awaitable<bool> write(std::string_view piece) = 0;
};

// A body produced while it is sent: the connection sends the head, then runs the stream, which
// writes its pieces as they come and returns when the body is complete. The stream runs under the
// connection's deadlines (each piece must go out, and the next begin, within the transfer timeout)
// and is cancelled when the connection closes, its waits included.
using BodyStream = std::function<asio::awaitable<void>(BodyWriter&)>;

struct Answer {
  unsigned status = 200;
  AnswerHeaders headers;
  std::string body;
  // When set, the body is this stream's (sent chunked; `body` is not sent).
  BodyStream stream;

  // An answer whose body is `text` (sent as UTF-8 bytes) with "content-length" set to its byte
  // length and, when given, the content type.
  static Answer text(unsigned status, std::string text,
                     std::optional<std::string_view> contentType = std::nullopt);

  // Replaces the body and sets "content-length" to match it.
  void setBody(std::string bytes);
};

}  // namespace tovra::http
