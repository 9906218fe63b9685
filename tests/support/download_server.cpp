#include "support/download_server.hpp"

#include <atomic>
#include <boost/asio/ssl.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <set>
#include <stdexcept>

#include "devkit/throwaway_ca.hpp"

namespace tovra::testing {
namespace {

namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// A new folder of this process's own under the system's temporary folder.
std::filesystem::path newTemporaryFolder(const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto path = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
    if (std::filesystem::create_directory(path)) return path;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

template <typename Stream>
asio::awaitable<void> answer(Stream& stream, const Route& route,
                             std::atomic<std::size_t>& requests) {
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  auto [readError, read] = co_await http::async_read(stream, buffer, request);
  if (readError) co_return;
  ++requests;
  auto served = route(request.target());
  if (served.stall) {
    SteadyTimer forever(co_await asio::this_coro::executor, std::chrono::hours(1));
    co_await forever.async_wait();
    co_return;
  }
  if (!served.raw.empty()) {
    co_await asio::async_write(stream, asio::buffer(served.raw));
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
  co_await http::async_write(stream, response);
}

}  // namespace

const DownloadCertificates& DownloadCertificates::get() {
  // The folder goes when the test program ends.
  struct Made {
    std::filesystem::path dir;
    DownloadCertificates files;
    ~Made() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  };
  static const Made made = [] {
    const auto dir = newTemporaryFolder("tovra-download-certs-");
    DownloadCertificates c{(dir / "ca.pem").string(), (dir / "server.pem").string(),
                           (dir / "server.key").string()};
    const auto identity = devkit::makeServerIdentity("DNS:localhost");
    writeFile(c.caFile, identity.caCertificatePem);
    writeFile(c.certFile, identity.certificatePem);
    writeFile(c.keyFile, identity.privateKeyPem);
    return Made{dir, c};
  }();
  return made.files;
}

struct DownloadServer::Impl {
  // The connections being served, and whether the server is going; touched on its thread only.
  // Declared before the loop, which may still end connections when it goes.
  std::set<TcpSocket*> open;
  bool stopping = false;
  asio::io_context io;
  // The loop runs until the server goes, even if accepting failed.
  asio::executor_work_guard<asio::io_context::executor_type> running{io.get_executor()};
  TcpAcceptor acceptor{io, {asio::ip::make_address("127.0.0.1"), 0}};
  std::optional<ssl::context> tls;
  Route route;
  std::atomic<std::size_t> requests = 0;
  std::thread thread;

  // Keeps a connection in `open` while it is served.
  struct Served {
    Served(std::set<TcpSocket*>& open, TcpSocket& socket) : open_(open), socket_(&socket) {
      open_.insert(socket_);
    }
    ~Served() { open_.erase(socket_); }
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;
    std::set<TcpSocket*>& open_;
    TcpSocket* socket_;
  };

  asio::awaitable<void> serve(TcpSocket socket) {
    if (!tls) {
      TcpStream stream(std::move(socket));
      Served served(open, stream.socket());
      co_await answer(stream, route, requests);
      co_return;
    }
    beast::ssl_stream<TcpStream> stream(std::move(socket), *tls);
    Served served(open, stream.next_layer().socket());
    auto [ec] = co_await stream.async_handshake(ssl::stream_base::server);
    if (ec) co_return;
    co_await answer(stream, route, requests);
    if (!stopping) co_await stream.async_shutdown();
  }

  asio::awaitable<void> accept() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept();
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
  // Whatever is in flight (the accept, a write to a client that left) is cancelled on the server's
  // thread first, so that every operation reports its end before the loop goes: the loop's end
  // waits for each one, and a socket closed with an operation pending may never report it
  // (Wine's sockets do not).
  std::promise<void> cancelled;
  asio::post(impl_->io, [&] {
    impl_->stopping = true;
    impl_->acceptor.cancel();
    for (auto* socket : impl_->open)
      socket->cancel();
    cancelled.set_value();
  });
  cancelled.get_future().wait();
  impl_->io.stop();
  impl_->thread.join();
}

std::size_t DownloadServer::requests() const {
  return impl_->requests;
}

std::string DownloadServer::url(std::string_view target, std::string_view host) const {
  return std::string(tls_ ? "https://" : "http://") + std::string(host) + ":" +
         std::to_string(port_) + std::string(target);
}

Route labelRoute(printing::Bytes png) {
  return [png = std::move(png)](std::string_view target) {
    ServedAnswer answer;
    if (target == "/label.png") {
      answer.headers = {{"content-type", "image/png"}};
      answer.body = std::string(png.begin(), png.end());
    } else {
      answer.status = 404;
      answer.body = "missing";
    }
    return answer;
  };
}

}  // namespace tovra::testing
