#include "engine/net/account_client.hpp"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url/parse.hpp>
#include <stdexcept>

#include "engine/codec/gzip.hpp"
#include "engine/codec/json.hpp"
#include "engine/codec/utf8.hpp"
#include "engine/log/deadline_text.hpp"
#include "engine/net/host_lookup.hpp"
#include "engine/net/https_client.hpp"

namespace tovra::net {
namespace {

namespace http = beast::http;
namespace ssl = asio::ssl;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::string_view verifyPath = "/api/v1/auth/me";
constexpr std::string_view userAgent = "Tovra-Print-Agent/1.0.0";
// Largest answer body, once decompressed; the same as the parser's limit for the body as sent.
constexpr std::size_t maxAnswerBytes = 8 * 1024 * 1024;

struct Authority {
  std::string host;  // without brackets, as the resolver and the certificate check want it
  std::string port;
  std::string hostHeader;  // as written in the setting
};

Authority parseAuthority(const std::string& setting) {
  if (setting.empty()) throw std::runtime_error("no account server is set (TOVRA_ACCOUNT_HOST)");
  auto parsed = boost::urls::parse_authority(setting);
  if (!parsed || parsed->has_userinfo() || parsed->host().empty())
    throw std::runtime_error("the account server setting is not a host name with an optional port");
  Authority authority;
  const auto type = parsed->host_type();
  authority.host = type == boost::urls::host_type::ipv6 ? parsed->host_ipv6_address().to_string()
                                                        : std::string(parsed->host());
  authority.port = parsed->has_port() ? std::string(parsed->port()) : "443";
  authority.hostHeader = setting;
  return authority;
}

[[noreturn]] void fail(std::string_view step, const Authority& authority,
                       const boost::system::error_code& ec) {
  throw std::runtime_error(std::string(step) + " the account server " + authority.hostHeader +
                           " failed: " + ec.message());
}

// One call to the account server: where it goes, and by when it must be done. Every step runs
// against the same absolute deadline.
struct Call {
  Authority authority;
  Clock::time_point deadline;
  std::chrono::milliseconds limit;

  std::runtime_error timeout() const {
    return std::runtime_error("the account server " + authority.hostHeader +
                              " did not answer in time (" + log::deadlineText(limit, "s") + ")");
  }
  https::Target target() const { return {authority.host, authority.port}; }
};

// Lookups of the account server's name have threads of their own, so that slow lookups of
// download hosts never hold up a key check.
HostLookups& accountLookups() {
  static HostLookups lookups(4);
  return lookups;
}

// Looks the server's name up and opens a TCP connection to it.
asio::awaitable<TcpStream> connectTo(const Call& call) {
  TcpStream connection(co_await asio::this_coro::executor);
  if (auto failure =
          co_await https::connect(connection, accountLookups(), call.target(), call.deadline)) {
    if (failure->timedOut) throw call.timeout();
    fail(failure->step == https::Failure::Step::resolving ? "resolving" : "connecting to",
         call.authority, failure->error);
  }
  co_return std::move(connection);
}

// The TLS handshake on `connection`: the certificate must verify and name the server.
asio::awaitable<https::TlsStream> secure(TcpStream connection, const Call& call,
                                         const AccountEndpoint& endpoint) {
  https::TlsStream stream(std::move(connection), *endpoint.tls);
  if (auto failure = co_await https::handshake(stream, call.target(), endpoint.sessions.get(),
                                               call.deadline)) {
    if (failure->step == https::Failure::Step::serverName)
      throw std::runtime_error("TLS with the account server " + call.authority.hostHeader +
                               " could not be set up: the host name is not valid for SNI");
    if (failure->timedOut) throw call.timeout();
    fail("TLS handshake with", call.authority, failure->error);
  }
  co_return std::move(stream);
}

// A server's end of a connection, seen on a kept one: the server closed it while it was idle (a
// time-out of its own, a restart), so the request was never answered. A time-out is not one.
bool endOfKeptConnection(const boost::system::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof ||
         ec == asio::error::connection_reset || ec == asio::error::connection_aborted ||
         ec == asio::error::broken_pipe || ec == ssl::error::stream_truncated;
}

// A complete answer, and whether its connection may carry another request.
struct Exchanged {
  http::response<http::string_body> response;
  bool reusable = false;
};

// Sends `body` as one chunk of compact JSON without a declared length and reads the whole answer.
// The stream closes itself when the deadline passes. On a `kept` connection that the server ended
// before any byte of the answer arrived, nothing: the caller sends the request again.
asio::awaitable<std::optional<Exchanged>> exchange(https::TlsStream& stream, const Call& call,
                                                   const boost::json::object& body, bool kept) {
  auto check = [&](const boost::system::error_code& ec, std::string_view step) {
    if (ec == beast::error::timeout) throw call.timeout();
    if (ec) fail(step, call.authority, ec);
  };
  auto& socket = beast::get_lowest_layer(stream);

  http::request<http::string_body> request{http::verb::post, verifyPath, 11};
  request.set(http::field::host, call.authority.hostHeader);
  request.set(http::field::user_agent, userAgent);
  request.set(http::field::content_type, "application/json");
  request.set(http::field::accept_encoding, "gzip");
  request.body() = json::encode(body);
  request.chunked(true);
  socket.expires_at(call.deadline);
  auto [writeError, written] = co_await http::async_write(stream, request);
  if (kept && endOfKeptConnection(writeError)) co_return std::nullopt;
  check(writeError, "sending the request to");

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  socket.expires_at(call.deadline);
  auto [readError, read] = co_await http::async_read(stream, buffer, parser);
  if (kept && endOfKeptConnection(readError) && !parser.got_some() && buffer.size() == 0)
    co_return std::nullopt;
  check(readError, "reading the answer of");

  Exchanged exchanged{parser.release()};
  // need_eof: "Connection: close", HTTP/1.0 without keep-alive, or a body that only the end of
  // the connection ends. Bytes beyond the answer would be read as the next one's.
  exchanged.reusable =
      exchanged.response.version() == 11 && !exchanged.response.need_eof() && buffer.size() == 0;
  co_return exchanged;
}

// The answer's status and its body as text: decompressed when gzip-coded, and valid UTF-8.
AccountAnswer decodeAnswer(http::response<http::string_body>& response,
                           const Authority& authority) {
  std::string& text = response.body();
  if (gzip::isGzip(response[http::field::content_encoding])) {
    try {
      text = gzip::decompress(text, maxAnswerBytes);
    } catch (const std::exception& e) {
      throw std::runtime_error("the answer of the account server " + authority.hostHeader +
                               " could not be decompressed: " + e.what());
    }
  }
  if (!utf8::isValid(text))
    throw std::runtime_error("the answer of the account server " + authority.hostHeader +
                             " is not valid UTF-8 text");
  return {response.result_int(), std::move(text)};
}

// A connection for one call: an idle kept one when the pool has one, else a new one. (Each
// co_await here is a statement of its own: GCC 12 ends the temporaries of a co_await inside a
// braced initialiser too early.)
struct Connection {
  https::TlsStream stream;
  bool kept;
};

// A new connection: looked up, connected and secured.
asio::awaitable<https::TlsStream> openNew(const Call& call, const AccountEndpoint& endpoint) {
  auto connection = co_await connectTo(call);
  co_return co_await secure(std::move(connection), call, endpoint);
}

asio::awaitable<Connection> connectionFor(const Call& call, const AccountEndpoint& endpoint) {
  if (endpoint.connections) {
    auto idle = endpoint.connections->take(co_await asio::this_coro::executor, call.target());
    if (idle) {
      ++endpoint.connections->counts().reused;
      Connection kept{std::move(*idle), true};
      co_return kept;
    }
    ++endpoint.connections->counts().opened;
  }
  auto fresh = co_await openNew(call, endpoint);
  co_return Connection{std::move(fresh), false};
}

// Ends the connection of a complete exchange: back into the pool when its answer allows, else
// closed. A new connection's session (TLS 1.3 tickets arrive after the handshake) is kept for
// the next connection that is opened.
void release(Connection& connection, bool reusable, const Call& call,
             const AccountEndpoint& endpoint) {
  auto* sessions = connection.kept ? nullptr : endpoint.sessions.get();
  if (reusable && endpoint.connections) {
    if (sessions) sessions->keep(connection.stream.native_handle());
    endpoint.connections->keep(call.target(), std::move(connection.stream));
    return;
  }
  https::close(connection.stream, sessions);
}

}  // namespace

std::shared_ptr<ssl::context> makeAccountTlsContext(const std::string& caFile) {
  boost::system::error_code ec;
  auto context = https::clientContext(caFile, ec);
  if (ec)
    throw std::runtime_error("the CA file " + caFile +
                             " (TOVRA_ACCOUNT_CA_FILE) could not be read: " + ec.message());
  return context;
}

asio::awaitable<AccountAnswer> REQUEST::PostRequest(boost::json::object body,
                                                    AccountEndpoint endpoint) {
  const auto kinds = co_await endpoint.connectivity();
  if (!net::connectivity::online(kinds)) co_return AccountAnswer{503, "No Internet Connection."};

  Authority authority = parseAuthority(endpoint.host);
  if (!endpoint.tls)
    throw std::runtime_error("the TLS trust store for the account server is not set up");
  const Call call{std::move(authority), Clock::now() + endpoint.deadline, endpoint.deadline};

  auto connection = co_await connectionFor(call, endpoint);
  auto exchanged = co_await exchange(connection.stream, call, body, connection.kept);
  if (!exchanged) {
    // The server had closed the kept connection: once more, on a new one.
    https::close(connection.stream, nullptr);
    ++endpoint.connections->counts().resent;
    ++endpoint.connections->counts().opened;
    auto fresh = co_await openNew(call, endpoint);
    connection = {std::move(fresh), false};
    exchanged = co_await exchange(connection.stream, call, body, false);
  }
  release(connection, exchanged->reusable, call, endpoint);
  co_return decodeAnswer(exchanged->response, call.authority);
}

}  // namespace tovra::net
