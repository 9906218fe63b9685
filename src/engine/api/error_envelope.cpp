#include "engine/api/error_envelope.hpp"

#include <boost/json/object.hpp>
#include <exception>

#include "engine/api/json_response.hpp"

namespace tovra::api {

http::Answer errorEnvelope(unsigned status, std::string_view message) {
  boost::json::object body;
  body["status"] = "error";
  body["message"] = message;
  return jsonResponse(body, status);
}

asio::awaitable<http::Answer> failureAsEnvelope(asio::awaitable<http::Answer> answer) {
  try {
    co_return co_await std::move(answer);
  } catch (const http::BodyTooLarge&) {
    throw;
  } catch (const std::exception& error) {
    co_return errorEnvelope(500, error.what());
  }
}

}  // namespace tovra::api
