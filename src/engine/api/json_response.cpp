#include "engine/api/json_response.hpp"

#include <algorithm>

#include "engine/codec/json.hpp"

namespace tovra::api {

http::Answer jsonResponse(const boost::json::object& map, unsigned status) {
  std::string text = json::encode(map);
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  http::Answer answer;
  answer.status = status;
  answer.headers.set("content-type",
                     ascii ? "application/json" : "application/json; charset=utf-8");
  answer.headers.set("X-Tovra-Engine", "v1.0.0");
  answer.setBody(std::move(text));
  return answer;
}

}  // namespace tovra::api
