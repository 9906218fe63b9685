#include "engine/net/https_pool.hpp"

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <tuple>

namespace tovra::net::https {
namespace {

// Tells the pools apart within one io_context's store.
std::atomic<std::uint64_t> nextPoolId{1};

struct Idle {
  TlsStream stream;
  Clock::time_point since;
};

// Whether an idle connection is as its last answer left it: nothing arrived since, neither bytes
// nor the server's end of the connection (nor a TLS alert). A server says nothing on an idle
// HTTP/1.1 connection unless it closes it, so a connection that spoke is dropped.
bool quiet(TlsStream& stream) {
  SSL* ssl = stream.native_handle();
  if (SSL_has_pending(ssl) || BIO_ctrl_pending(SSL_get_rbio(ssl)) > 0) return false;
  auto& socket = beast::get_lowest_layer(stream).socket();
  boost::system::error_code ec;
  socket.non_blocking(true, ec);
  if (ec) return false;
  char byte;
  socket.receive(asio::buffer(&byte, 1), asio::socket_base::message_peek, ec);
  boost::system::error_code ignored;
  socket.non_blocking(false, ignored);
  return ec == asio::error::would_block;
}

// The idle connections of every pool used on one io_context. They are closed with it: its
// services are shut down newest first, so this store goes before the reactor its sockets use.
class KeptConnections : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit KeptConnections(asio::execution_context& context)
      : asio::execution_context::service(context) {}

  using Key = std::tuple<std::uint64_t, std::string, std::string>;

  std::deque<Idle>& idle(const Key& key) { return idle_[key]; }

 private:
  void shutdown() override { idle_.clear(); }

  std::map<Key, std::deque<Idle>> idle_;
};

KeptConnections& keptOn(const asio::any_io_executor& executor) {
  return asio::use_service<KeptConnections>(asio::query(executor, asio::execution::context));
}

// Drops the connections idle for longer than `timeout`: the oldest are at the front.
void dropExpired(std::deque<Idle>& idle, Clock::duration timeout) {
  const auto now = Clock::now();
  while (!idle.empty() && now - idle.front().since > timeout) {
    close(idle.front().stream, nullptr);
    idle.pop_front();
  }
}

}  // namespace

ConnectionPool::ConnectionPool(std::size_t bound, Clock::duration idleTimeout)
    : id_(nextPoolId++), bound_(bound == 0 ? 1 : bound), idleTimeout_(idleTimeout) {}

std::optional<TlsStream> ConnectionPool::take(const asio::any_io_executor& executor,
                                              const Target& target) {
  auto& idle = keptOn(executor).idle({id_, target.host, target.port});
  dropExpired(idle, idleTimeout_);
  while (!idle.empty()) {
    TlsStream stream = std::move(idle.back().stream);
    idle.pop_back();
    if (quiet(stream)) return stream;
    close(stream, nullptr);
  }
  return std::nullopt;
}

void ConnectionPool::keep(const Target& target, TlsStream stream) {
  auto& idle = keptOn(stream.get_executor()).idle({id_, target.host, target.port});
  dropExpired(idle, idleTimeout_);
  if (idle.size() >= bound_) {
    close(stream, nullptr);
    return;
  }
  idle.push_back({std::move(stream), Clock::now()});
}

}  // namespace tovra::net::https
