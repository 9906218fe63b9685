#include "engine/net/https_client.hpp"

// wincrypt.h before OpenSSL's headers, which undefine its X509_NAME and friends.
#ifdef _WIN32
#include <wincrypt.h>
#include <windows.h>
#endif

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/ssl.hpp>
#include <vector>

#include "engine/net/default_trust.hpp"

namespace tovra::net {

TlsSessionCache::~TlsSessionCache() {
  if (session_) SSL_SESSION_free(session_);
}

void TlsSessionCache::offer(SSL* ssl) const {
  if (session_) SSL_set_session(ssl, session_);
}

void TlsSessionCache::keep(SSL* ssl) {
  if (SSL_session_reused(ssl)) ++resumed_;
  SSL_SESSION* session = SSL_get1_session(ssl);
  if (!session) return;
  if (!SSL_SESSION_is_resumable(session)) {
    SSL_SESSION_free(session);
    return;
  }
  if (session_) SSL_SESSION_free(session_);
  session_ = session;
}

namespace https {
namespace {

namespace ssl = asio::ssl;
using asio::ip::tcp;

bool isAddress(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

#ifdef _WIN32
// The certificates of the Windows "ROOT" system store (the machine's and the user's trusted root
// authorities), read once, at the first client context, as DER.
const std::vector<std::vector<unsigned char>>& windowsRoots() {
  static const auto roots = [] {
    std::vector<std::vector<unsigned char>> certificates;
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store) return certificates;
    for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr); cert;
         cert = CertEnumCertificatesInStore(store, cert)) {
      if (cert->dwCertEncodingType & X509_ASN_ENCODING)
        certificates.emplace_back(cert->pbCertEncoded, cert->pbCertEncoded + cert->cbCertEncoded);
    }
    CertCloseStore(store, 0);
    return certificates;
  }();
  return roots;
}

// Adds the Windows roots to the context's store, beside OpenSSL's default paths: the same
// verification then runs on both systems, with the anchors each system trusts.
void addWindowsRoots(ssl::context& context) {
  X509_STORE* store = SSL_CTX_get_cert_store(context.native_handle());
  for (const auto& der : windowsRoots()) {
    const unsigned char* data = der.data();
    X509* cert = d2i_X509(nullptr, &data, static_cast<long>(der.size()));
    if (!cert) continue;
    // A certificate that is there already is no failure.
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
  }
}
#endif

}  // namespace

std::shared_ptr<ssl::context> clientContext(const std::string& caFile,
                                            boost::system::error_code& ec) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                       ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  context->set_verify_mode(ssl::verify_peer);
  addDefaultTrust(SSL_CTX_get_cert_store(context->native_handle()));
#ifdef _WIN32
  addWindowsRoots(*context);
#endif
  if (!caFile.empty()) {
    context->load_verify_file(caFile, ec);
    if (ec) return nullptr;
  }
  return context;
}

asio::awaitable<std::optional<Failure>> connect(TcpStream& stream, HostLookups& lookups,
                                                const Target& target, Clock::time_point deadline,
                                                const AddressCheck& allowed) {
  auto lookup = co_await lookups.resolve(target.host, target.port, deadline);
  if (lookup.error)
    co_return Failure{Failure::Step::resolving, lookup.error,
                      lookup.error == asio::error::timed_out};

  auto refused = [&](const asio::ip::address& address) {
    return Failure{Failure::Step::refusedAddress,
                   make_error_code(boost::system::errc::permission_denied), false, 0, address};
  };
  if (allowed) {
    // The addresses connected to are exactly the ones checked here: nothing is looked up again.
    auto& endpoints = lookup.endpoints;
    const auto first = endpoints.empty() ? asio::ip::address{} : endpoints.front().address();
    std::erase_if(endpoints, [&](const tcp::endpoint& e) { return !allowed(e.address()); });
    if (endpoints.empty()) co_return refused(first);
  }

  stream.expires_at(deadline);
  auto [error, connected] = co_await stream.async_connect(lookup.endpoints);
  if (error) co_return Failure{Failure::Step::connecting, error, error == beast::error::timeout};
  if (allowed && !allowed(connected.address())) {
    stream.close();
    co_return refused(connected.address());
  }
  // A request may go out in several small writes; without this, Nagle's algorithm holds the later
  // ones back until the server's delayed ACK.
  boost::system::error_code ignored;
  stream.socket().set_option(tcp::no_delay(true), ignored);
  co_return std::nullopt;
}

asio::awaitable<std::optional<Failure>> handshake(TlsStream& stream, const Target& target,
                                                  TlsSessionCache* sessions,
                                                  Clock::time_point deadline) {
  // Server Name Indication carries host names only, never addresses.
  if (!isAddress(target.host) &&
      !SSL_set_tlsext_host_name(stream.native_handle(), target.host.c_str()))
    co_return Failure{Failure::Step::serverName,
                      make_error_code(boost::system::errc::invalid_argument)};
  stream.set_verify_callback(ssl::host_name_verification(target.host));
  if (sessions) sessions->offer(stream.native_handle());
  // While the server answers the hello, the default bundle is read for issuers that the
  // certificate folder may not have.
  prefetchDefaultTrust(SSL_CTX_get_cert_store(SSL_get_SSL_CTX(stream.native_handle())));

  beast::get_lowest_layer(stream).expires_at(deadline);
  auto [error] = co_await stream.async_handshake(ssl::stream_base::client);
  if (error)
    co_return Failure{Failure::Step::handshake, error, error == beast::error::timeout,
                      SSL_get_verify_result(stream.native_handle())};
  co_return std::nullopt;
}

void close(TlsStream& stream, TlsSessionCache* sessions) {
  // TLS 1.3 tickets arrive after the handshake, so the session is taken once the answer is read.
  if (sessions) sessions->keep(stream.native_handle());
  SSL_set_quiet_shutdown(stream.native_handle(), 1);
  SSL_shutdown(stream.native_handle());
  boost::system::error_code ignored;
  beast::get_lowest_layer(stream).socket().close(ignored);
}

}  // namespace https
}  // namespace tovra::net
