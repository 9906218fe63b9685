#include "engine/http/answer.hpp"

#include <utility>

namespace tovra::http {

Answer Answer::text(unsigned status, std::string text,
                    std::optional<std::string_view> contentType) {
  Answer answer;
  answer.status = status;
  if (contentType) answer.headers.set(Constant("content-type"), std::string(*contentType));
  answer.setBody(std::move(text));
  return answer;
}

void Answer::setBody(std::string bytes) {
  body = std::move(bytes);
  headers.set(Constant("content-length"), std::to_string(body.size()));
}

}  // namespace tovra::http
