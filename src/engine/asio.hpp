// Namespace aliases shared by the engine, and the I/O objects its coroutines wait on.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tovra {
namespace asio = boost::asio;
namespace beast = boost::beast;

// How the engine's coroutines wait for an operation: the outcome comes back as a tuple, `(ec)` or
// `(ec, n)`, so that an expected network outcome (end of stream, a refused connection, a timeout)
// is a value to look at rather than an exception. The I/O objects below carry it as their default,
// and so does every stream built over one of them, Beast's free functions included:
// `auto [ec, n] = co_await socket.async_read_some(buffer);`.
using AwaitAsTuple = asio::as_tuple_t<asio::use_awaitable_t<>>;

using TcpSocket = AwaitAsTuple::as_default_on_t<asio::ip::tcp::socket>;
using TcpAcceptor = AwaitAsTuple::as_default_on_t<asio::ip::tcp::acceptor>;
using SteadyTimer = AwaitAsTuple::as_default_on_t<asio::steady_timer>;
// A TCP socket with Beast's deadlines (`expires_at`, `expires_after`).
using TcpStream = AwaitAsTuple::as_default_on_t<beast::tcp_stream>;

// The same completion as a token, for the few I/O objects that keep Asio's own executor type (the
// HTTP server's, see there): `co_await socket.async_read_some(buffer, awaitAsTuple)`.
inline constexpr AwaitAsTuple awaitAsTuple{};

}  // namespace tovra
