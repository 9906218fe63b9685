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
  using http::Constant;
  answer.headers.set(Constant("content-type"), ascii ? Constant("application/json")
                                                     : Constant("application/json; charset=utf-8"));
  answer.headers.set(Constant("X-Tovra-Engine"), Constant("v1.0.0"));
  answer.setBody(std::move(text));
  return answer;
}

}  // namespace tovra::api
