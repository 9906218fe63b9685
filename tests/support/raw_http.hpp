// Speaks HTTP over a plain socket, for tests where the exact bytes on the wire matter.
#pragma once

#include <boost/beast/http.hpp>
#include <chrono>
#include <string>
#include <vector>

namespace tovra::testing {

using Response = boost::beast::http::response<boost::beast::http::string_body>;

// Sends `bytes` to 127.0.0.1:port, then reads `count` answers (`heads` tells which answer a HEAD
// request produced, so that its body is not expected). Stops early when the server closes.
std::vector<Response> exchange(unsigned short port, const std::string& bytes, std::size_t count = 1,
                               std::vector<bool> heads = {});

// Sends `bytes` and returns everything the server sends until it closes the connection or
// `timeout` passes.
std::string exchangeRaw(unsigned short port, const std::string& bytes,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

// One request with the given method and target and optional extra header lines.
std::string requestText(const std::string& method, const std::string& target,
                        const std::string& extraHeaders = "", const std::string& body = "");

}  // namespace tovra::testing
