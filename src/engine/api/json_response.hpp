// The JSON answer every endpoint and the key gate build.
#pragma once

#include <boost/json/object.hpp>

#include "engine/http/answer.hpp"

namespace tovra::api {

// Compact JSON of `map` with "content-type" "application/json" (plus "; charset=utf-8" when the
// text holds a non-ASCII character) and "X-Tovra-Engine" "v1.0.0". Throws json::NoJsonForm when
// a value has no JSON form.
http::Answer jsonResponse(const boost::json::object& map, unsigned status = 200);

}  // namespace tovra::api
