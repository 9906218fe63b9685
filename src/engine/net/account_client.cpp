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

namespace tovra {
namespace {

namespace http = beast::http;
namespace ssl = asio::ssl;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto tuple = asio::as_tuple(asio::use_awaitable);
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

// Lookups of the account server's name have threads of their own, so that slow lookups of
// download hosts never hold up a key check.
HostLookups& accountLookups() {
  static HostLookups lookups(4);
  return lookups;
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

asio::awaitable<boost::json::object> REQUEST::PostRequest(boost::json::object body,
                                                          AccountEndpoint endpoint) {
  const auto kinds = co_await endpoint.connectivity();
  if (!connectivity::online(kinds))
    co_return boost::json::object{{"StatusCode", 503}, {"Data", "No Internet Connection."}};

  const Authority authority = parseAuthority(endpoint.host);
  if (!endpoint.tls)
    throw std::runtime_error("the TLS trust store for the account server is not set up");
  const auto deadline = Clock::now() + endpoint.deadline;
  auto timeout = [&]() -> std::runtime_error {
    return std::runtime_error("the account server " + authority.hostHeader +
                              " did not answer in time (" + deadlineText(endpoint.deadline, "s") +
                              ")");
  };

  const https::Target target{authority.host, authority.port};
  beast::tcp_stream connection(co_await asio::this_coro::executor);
  if (auto failure = co_await https::connect(connection, accountLookups(), target, deadline)) {
    if (failure->timedOut) throw timeout();
    fail(failure->step == https::Failure::Step::resolving ? "resolving" : "connecting to",
         authority, failure->error);
  }
  https::TlsStream stream(std::move(connection), *endpoint.tls);
  if (auto failure = co_await https::handshake(stream, target, endpoint.sessions.get(), deadline)) {
    if (failure->step == https::Failure::Step::serverName)
      throw std::runtime_error("TLS with the account server " + authority.hostHeader +
                               " could not be set up: the host name is not valid for SNI");
    if (failure->timedOut) throw timeout();
    fail("TLS handshake with", authority, failure->error);
  }

  // One absolute deadline for every step; the stream closes itself when it passes.
  auto& socket = beast::get_lowest_layer(stream);
  auto check = [&](const boost::system::error_code& ec, std::string_view step) {
    if (ec == beast::error::timeout) throw timeout();
    if (ec) fail(step, authority, ec);
  };

  http::request<http::string_body> request{http::verb::post, verifyPath, 11};
  request.set(http::field::host, authority.hostHeader);
  request.set(http::field::user_agent, userAgent);
  request.set(http::field::content_type, "application/json");
  request.set(http::field::accept_encoding, "gzip");
  request.body() = json::encode(body);
  // The body goes out as one chunk without a declared length.
  request.chunked(true);
  socket.expires_at(deadline);
  auto [writeError, written] = co_await http::async_write(stream, request, tuple);
  check(writeError, "sending the request to");

  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  socket.expires_at(deadline);
  auto [readError, read] = co_await http::async_read(stream, buffer, response, tuple);
  check(readError, "reading the answer of");

  // The answer is complete; the connection is not reused.
  https::close(stream, endpoint.sessions.get());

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
  co_return boost::json::object{{"StatusCode", static_cast<std::int64_t>(response.result_int())},
                                {"Data", std::move(text)}};
}

}  // namespace tovra
