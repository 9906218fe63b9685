#include "support/download_server.hpp"

#include <boost/asio/ssl.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tovra::testing {
namespace {

namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

template <typename Stream>
asio::awaitable<void> answer(Stream& stream, const Route& route) {
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  auto [readError, read] =
      co_await http::async_read(stream, buffer, request, asio::as_tuple(asio::use_awaitable));
  if (readError) co_return;
  auto served = route(request.target());
  if (served.stall) {
    asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(1));
    co_await forever.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return;
  }
  if (!served.raw.empty()) {
    co_await asio::async_write(stream, asio::buffer(served.raw),
                               asio::as_tuple(asio::use_awaitable));
    co_return;
  }
  http::response<http::string_body> response{static_cast<http::status>(served.status), 11};
  for (const auto& [name, value] : served.headers)
    response.set(name, value);
  response.body() = std::move(served.body);
  response.keep_alive(false);
  if (served.chunked)
    response.chunked(true);
  else
    response.prepare_payload();
  co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
}

}  // namespace

const DownloadCertificates& DownloadCertificates::get() {
  static const DownloadCertificates made = [] {
    char pattern[] = "/tmp/tovra-download-certs-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    std::string dir = pattern;
    DownloadCertificates c{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
    std::string quiet = " >/dev/null 2>&1";
    std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("openssl req -x509" + ec + " -keyout " + dir + "/ca.key -out " + c.caFile +
        " -days 2 -subj '/CN=Tovra Download Test CA'" + quiet);
    run("openssl req" + ec + " -keyout " + c.keyFile + " -out " + dir +
        "/server.csr -subj '/CN=localhost'" + quiet);
    run("printf 'subjectAltName=DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > " + dir +
        "/ext.cnf");
    run("openssl x509 -req -in " + dir + "/server.csr -CA " + c.caFile + " -CAkey " + dir +
        "/ca.key -CAcreateserial -out " + c.certFile + " -days 2 -extfile " + dir + "/ext.cnf" +
        quiet);
    return c;
  }();
  return made;
}

struct DownloadServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io, {asio::ip::make_address("127.0.0.1"), 0}};
  std::optional<ssl::context> tls;
  Route route;
  std::thread thread;

  asio::awaitable<void> serve(tcp::socket socket) {
    if (!tls) {
      beast::tcp_stream stream(std::move(socket));
      co_await answer(stream, route);
      co_return;
    }
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *tls);
    auto [ec] = co_await stream.async_handshake(ssl::stream_base::server,
                                                asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    co_await answer(stream, route);
    co_await stream.async_shutdown(asio::as_tuple(asio::use_awaitable));
  }

  asio::awaitable<void> accept() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }
};

DownloadServer::DownloadServer(Route route, const DownloadCertificates* certificates)
    : impl_(std::make_unique<Impl>()), tls_(certificates != nullptr) {
  impl_->route = std::move(route);
  if (certificates) {
    impl_->tls.emplace(ssl::context::tls_server);
    impl_->tls->use_certificate_chain_file(certificates->certFile);
    impl_->tls->use_private_key_file(certificates->keyFile, ssl::context::pem);
  }
  port_ = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->io, impl_->accept(), asio::detached);
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

DownloadServer::~DownloadServer() {
  impl_->io.stop();
  impl_->thread.join();
}

std::string DownloadServer::url(std::string_view target, std::string_view host) const {
  return std::string(tls_ ? "https://" : "http://") + std::string(host) + ":" +
         std::to_string(port_) + std::string(target);
}

}  // namespace tovra::testing
