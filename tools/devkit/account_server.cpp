/*
 * Runs an HTTP server over TLS that passes each request it reads to a Responder and turns the
 * Reply into an answer, or into a chosen failure such as a reset, silence or a cut-off message.
 * The constructor already binds and listens; start() then launches the accept loop, which gives
 * each connection its own session coroutine. Loop and sessions share one State and hold references
 * to it, so it can outlive the AccountServer. stop() ends the accepting, while open sessions run
 * to their own end.
 */
#include "devkit/account_server.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/json/parse.hpp>
#include <sstream>

#include "engine/codec/ascii_case.hpp"

namespace tovra::devkit {
namespace {

namespace http = beast::http;
namespace ssl = asio::ssl;
using asio::ip::tcp;
using namespace std::chrono_literals;

// Malformed JSON, a body that is no object, and a missing or non-string token, as in {"token":5},
// come back as the empty string.
std::string tokenOf(const std::string& body) {
  boost::system::error_code ec;
  const auto value = boost::json::parse(body, ec);
  if (ec || !value.is_object()) return {};
  const auto* token = value.get_object().if_contains("token");
  return token && token->is_string() ? std::string(token->get_string()) : std::string();
}

}  // namespace

// Field names match without regard to case and the first match wins. The pointer refers into
// `headers`, so it lasts only as long as that entry.
const std::string* ReceivedRequest::header(std::string_view name) const {
  for (const auto& [field, value] : headers)
    if (tovra::ascii::iequals(field, name)) return &value;
  return nullptr;
}

Responder tokenResponder(std::vector<std::string> tokens) {
  return [tokens = std::move(tokens)](const ReceivedRequest& request) -> Reply {
    // The whole target is compared, so a query string gives 404. The path goes before the method:
    // GET here is 405, GET elsewhere 404.
    if (request.target != "/api/v1/auth/me") return {404, R"({"message":"Not Found"})"};
    if (request.method != "POST") return {405, R"({"message":"Method Not Allowed"})"};
    const std::string token = tokenOf(request.body);
    // The empty check keeps a request without a token out even if `tokens` holds an empty string.
    if (!token.empty() && std::find(tokens.begin(), tokens.end(), token) != tokens.end())
      return {200, R"({"id":1,"name":"Local developer","email":"developer@localhost"})"};
    return {401, R"({"message":"Unauthenticated."})"};
  };
}

struct AccountServer::State : std::enable_shared_from_this<State> {
  State(asio::any_io_executor executor, Responder responder)
      : tls(ssl::context::tls_server), acceptor(executor), responder(std::move(responder)) {}

  ssl::context tls;
  TcpAcceptor acceptor;
  Responder responder;
  std::atomic<std::size_t> accepted{0};
  std::atomic<std::size_t> open{0};
  std::atomic<std::size_t> mostOpen{0};

  // Counts a connection as open for as long as its session runs.
  struct Open {
    State& state;
    explicit Open(State& s) : state(s) {
      const auto now = ++state.open;
      auto most = state.mostOpen.load();
      // A failed exchange reloads `most`. With now = 3 and most = 2 it stores 3; if another
      // session stored 4 first, most becomes 4 and the loop ends.
      while (now > most && !state.mostOpen.compare_exchange_weak(most, now)) {
      }
    }
    ~Open() { --state.open; }
  };

  asio::awaitable<void> acceptLoop() {
    auto self = shared_from_this();
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept();
      // Closing the acceptor ends the loop, even when an accept completed just before; other
      // accept errors cost one connection only.
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
      if (ec) continue;
      asio::co_spawn(acceptor.get_executor(), session(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> session(TcpSocket socket) {
    auto self = shared_from_this();
    // Connections number from 1 and count before the handshake, so one that fails it is included.
    const std::size_t connection = ++accepted;
    // Declared after `self`, so it is destroyed first and the count drops while State still
    // exists, whichever exit is taken.
    const Open counted(*this);
    std::size_t served = 0;
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    beast::ssl_stream<TcpStream> stream(std::move(socket), tls);
    beast::get_lowest_layer(stream).expires_after(10s);
    auto [handshakeError] = co_await stream.async_handshake(ssl::stream_base::server);
    if (handshakeError) co_return;

    // Outlives each request's parser: bytes read beyond one request are the start of the next.
    beast::flat_buffer buffer;
    for (;;) {
      // One deadline covers both the idle wait and the reading of the whole request.
      beast::get_lowest_layer(stream).expires_after(60s);
      http::request_parser<http::string_body> parser;
      auto [readError, bytes] = co_await http::async_read(stream, buffer, parser);
      if (readError) co_return;  // the client closed, timed out or sent garbage

      ReceivedRequest received;
      const auto& message = parser.get();
      received.method = std::string(message.method_string());
      received.target = std::string(message.target());
      for (const auto& field : message)
        received.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      received.body = message.body();
      received.chunked = parser.chunked();
      received.connection = connection;
      received.earlierOnConnection = served++;

      const Reply reply = responder(received);
      // A hang-up comes before any answer, so the reply's status and body go unused. Values other
      // than tlsClose and reset just close the TCP socket, without a TLS closing message.
      if (reply.hangUp != Reply::HangUp::no) {
        auto& tcp = beast::get_lowest_layer(stream).socket();
        if (reply.hangUp == Reply::HangUp::tlsClose) {
          beast::get_lowest_layer(stream).expires_after(5s);
          co_await stream.async_shutdown();
        } else if (reply.hangUp == Reply::HangUp::reset) {
          // A linger time of zero makes close() drop unsent data and send a reset.
          tcp.set_option(asio::socket_base::linger(true, 0), ignored);
        }
        tcp.close(ignored);
        co_return;
      }
      if (reply.silent) {
        // Hold the connection until the client closes it.
        beast::get_lowest_layer(stream).expires_after(300s);
        // A byte from the client or the deadline ends this wait too.
        char byte;
        co_await stream.async_read_some(asio::buffer(&byte, 1));
        co_return;
      }
      http::response<http::string_body> response{static_cast<http::status>(reply.status),
                                                 reply.http10 ? 10 : 11};
      response.set(http::field::server, "tovra-dev-account");
      if (!reply.contentType.empty()) response.set(http::field::content_type, reply.contentType);
      if (!reply.contentEncoding.empty())
        response.set(http::field::content_encoding, reply.contentEncoding);
      // 1xx, 204 and 304 answers carry no body.
      const bool bodyAllowed = reply.status >= 200 && reply.status != 204 && reply.status != 304;
      if (bodyAllowed) response.body() = reply.body;
      // An unframed answer ends with the connection, but says nothing about it.
      response.keep_alive(message.keep_alive() && !reply.close && !reply.http10);
      // Without this no length is announced, and the client finds the body's end only when the
      // connection closes.
      if (!reply.unframed) response.prepare_payload();
      beast::get_lowest_layer(stream).expires_after(10s);
      // The cut counts header bytes too: after "HTTP/1.1 200 OK" and its line end (17 bytes),
      // cutAfter = 20 sends three bytes of the next header. A value beyond the end sends
      // everything, then closes.
      if (reply.cutAfter > 0) {
        std::ostringstream whole;
        whole << response;
        const std::string bytes = whole.str().substr(0, reply.cutAfter);
        co_await asio::async_write(stream, asio::buffer(bytes));
        beast::get_lowest_layer(stream).socket().close(ignored);
        co_return;
      }
      auto [writeError, written] = co_await http::async_write(stream, response);
      if (reply.endsAfter) {
        beast::get_lowest_layer(stream).socket().close(ignored);
        co_return;
      }
      // Keeps reading even where the answer announced a close, so this must precede the keep-alive
      // test.
      if (!writeError && reply.staysOpen) continue;
      if (writeError || !response.keep_alive() || reply.unframed) break;
    }
    // Bounds the wait for a client that never answers the TLS shutdown.
    beast::get_lowest_layer(stream).expires_after(5s);
    co_await stream.async_shutdown();
  }
};

// Bad PEM data, an unusable address or a taken port throws here. Port 0 lets the system choose;
// port() tells which.
AccountServer::AccountServer(asio::any_io_executor executor, const TlsIdentity& identity,
                             Responder responder, const std::string& address, unsigned short port)
    : state_(std::make_shared<State>(executor, std::move(responder))) {
  state_->tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                          ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                          ssl::context::no_tlsv1_1);
  state_->tls.use_certificate_chain(asio::buffer(identity.certificatePem));
  state_->tls.use_private_key(asio::buffer(identity.privateKeyPem), ssl::context::pem);

  const tcp::endpoint endpoint(asio::ip::make_address(address), port);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.set_option(asio::socket_base::reuse_address(true));
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen(asio::socket_base::max_listen_connections);
}

AccountServer::~AccountServer() = default;

// Needs the acceptor open: after stop() this throws.
unsigned short AccountServer::port() const {
  return state_->acceptor.local_endpoint().port();
}

std::size_t AccountServer::accepted() const {
  return state_->accepted;
}
std::size_t AccountServer::openNow() const {
  return state_->open;
}
std::size_t AccountServer::mostOpen() const {
  return state_->mostOpen;
}

void AccountServer::start() {
  asio::co_spawn(state_->acceptor.get_executor(), state_->acceptLoop(), asio::detached);
}

void AccountServer::stop() {
  boost::system::error_code ignored;
  state_->acceptor.close(ignored);
}

}  // namespace tovra::devkit
