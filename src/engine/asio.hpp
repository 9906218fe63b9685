// Namespace aliases shared by the engine.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tovra {
namespace asio = boost::asio;
namespace beast = boost::beast;
}  // namespace tovra
