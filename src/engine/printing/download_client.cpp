#include "engine/printing/download_client.hpp"

#include <openssl/x509.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url.hpp>
#include <memory>
#include <mutex>

#include "engine/log/deadline_text.hpp"
#include "engine/net/host_lookup.hpp"
#include "engine/net/https_client.hpp"
#include "engine/settings/whole_number.hpp"

namespace tovra::printing {
namespace {

namespace http = beast::http;
namespace ssl = asio::ssl;
namespace urls = boost::urls;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Where one hop of the download goes.
struct Target {
  bool tls = false;
  std::string host;  // name or address as the resolver and TLS want it (no brackets)
  std::string port;
  std::string hostHeader;
  std::string path;  // path and query
};

Target targetOf(const urls::url_view& url) {
  Target target;
  switch (url.scheme_id()) {
    case urls::scheme::http:
      target.port = "80";
      break;
    case urls::scheme::https:
      target.tls = true;
      target.port = "443";
      break;
    default:
      throw DownloadError("Unsupported scheme \"" + std::string(url.scheme()) + "\" in URL " +
                          std::string(url.buffer()));
  }
  if (!url.has_authority() || url.encoded_host().empty()) {
    throw DownloadError("No host in URL " + std::string(url.buffer()));
  }
  target.host = url.host_address();
  if (url.has_port()) target.port = std::string(url.port());
  target.hostHeader = std::string(url.encoded_host_and_port());
  target.path = std::string(url.encoded_target());
  if (target.path.empty()) target.path = "/";
  return target;
}

bool isFollowedRedirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Runs out of time: every step of every hop shares one deadline.
struct Budget {
  Clock::time_point deadline;
  std::chrono::milliseconds allowed;

  [[noreturn]] void exceeded() const {
    throw DownloadError("Download did not finish within " + log::deadlineText(allowed, "seconds"));
  }
};

// The answer of one hop: status and Location always, the body only when it is read.
struct Hop {
  unsigned status = 0;
  std::string location;
  Bytes body;
};

// Download hosts are looked up on threads of their own: a slow name server of one download
// holds up neither the other downloads nor the key checks.
net::HostLookups& downloadLookups() {
  static net::HostLookups lookups(16);
  return lookups;
}

// A download whose body is larger than the limit, announced or as it arrives.
[[noreturn]] void tooLarge(std::uint64_t maxMegabytes) {
  throw DownloadError("Download is larger than the limit of " + std::to_string(maxMegabytes) +
                      " MB (TOVRA_MAX_DOWNLOAD_MB)");
}

// Sends the GET and reads the head; the body is read only for an answer that is not a redirect.

template <typename Stream>
asio::awaitable<Hop> exchange(Stream& stream, const Target& target, const Budget& budget,
                              std::uint64_t maxMegabytes) {
  http::request<http::empty_body> request{http::verb::get, target.path, 11};
  request.set(http::field::host, target.hostHeader);
  request.set(http::field::user_agent, "Tovra/1.0.0");

  auto check = [&](boost::system::error_code ec, std::string_view step) {
    if (ec == beast::error::timeout) budget.exceeded();
    if (ec == http::error::body_limit) tooLarge(maxMegabytes);
    if (ec) {
      throw DownloadError("Download from " + target.host + " failed while " + std::string(step) +
                          ": " + ec.message());
    }
  };

  beast::get_lowest_layer(stream).expires_at(budget.deadline);
  auto [writeError, written] = co_await http::async_write(stream, request);
  check(writeError, "sending the request");

  beast::flat_buffer buffer;
  http::response_parser<http::vector_body<std::uint8_t>> parser;
  // The image is held whole in memory, so its size is bounded. The parser refuses an announced
  // length over the limit before the body reserves any memory, and a chunked or unannounced body
  // once it grows past it.
  parser.body_limit(maxMegabytes * 1024 * 1024);
  auto [headError, headRead] = co_await http::async_read_header(stream, buffer, parser);
  check(headError, "reading the answer");

  Hop hop;
  hop.status = parser.get().result_int();
  if (isFollowedRedirect(hop.status)) {
    hop.location = std::string(parser.get()[http::field::location]);
    if (!hop.location.empty()) co_return hop;
  }
  auto [bodyError, bodyRead] = co_await http::async_read(stream, buffer, parser);
  check(bodyError, "reading the answer");
  hop.body = std::move(parser.get().body());
  co_return hop;
}

// OpenSSL's default trust store, made once for the downloads whose settings name no other.
std::shared_ptr<ssl::context> defaultTlsContext() {
  static std::mutex mutex;
  static std::shared_ptr<ssl::context> context;
  std::lock_guard lock(mutex);
  if (context) return context;
  boost::system::error_code ec;
  context = net::https::clientContext("", ec);
  return context;
}

asio::awaitable<Hop> fetchOnce(const urls::url_view& url, const DownloadSettings& settings,
                               const Budget& budget) {
  auto target = targetOf(url);
  const net::https::Target where{target.host, target.port};
  TcpStream tcpStream(co_await asio::this_coro::executor);
  if (auto failure =
          co_await net::https::connect(tcpStream, downloadLookups(), where, budget.deadline)) {
    if (failure->timedOut) budget.exceeded();
    if (failure->step == net::https::Failure::Step::resolving)
      throw DownloadError("Failed to look up host " + target.host + ": " +
                          failure->error.message());
    throw DownloadError("Connection to " + target.host + ":" + target.port +
                        " failed: " + failure->error.message());
  }
  if (!target.tls) co_return co_await exchange(tcpStream, target, budget, settings.maxMegabytes);

  // TLS: the peer's chain must verify against the trust anchors and name the host we asked for.
  const auto context = settings.tls ? settings.tls : defaultTlsContext();
  net::https::TlsStream stream(std::move(tcpStream), *context);
  if (auto failure = co_await net::https::handshake(stream, where, nullptr, budget.deadline)) {
    if (failure->step == net::https::Failure::Step::serverName)
      throw DownloadError("Cannot set the TLS server name " + target.host);
    if (failure->timedOut) budget.exceeded();
    std::string text = "TLS handshake with " + target.host + " failed: " + failure->error.message();
    if (failure->verifyResult != X509_V_OK)
      text += std::string(" (") + X509_verify_cert_error_string(failure->verifyResult) + ")";
    throw DownloadError(text);
  }
  auto hop = co_await exchange(stream, target, budget, settings.maxMegabytes);
  net::https::close(stream, nullptr);
  co_return hop;
}

}  // namespace

DownloadSettings downloadSettingsFromEnvironment() {
  DownloadSettings settings;
  constexpr std::uint64_t largest = 1024 * 1024;
  settings.maxMegabytes = settings::wholeNumberFromEnvironment(
      {.name = "TOVRA_MAX_DOWNLOAD_MB", .fallback = settings.maxMegabytes, .most = largest},
      "WARNING - TOVRA_MAX_DOWNLOAD_MB is not a whole number of MB from 1 to " +
          std::to_string(largest) + "; downloads are limited to " +
          std::to_string(settings.maxMegabytes) + " MB.");
  return settings;
}

asio::awaitable<Download> download(std::string_view text, const DownloadSettings& settings) {
  Budget budget{Clock::now() + settings.deadline, settings.deadline};

  auto parsed = urls::parse_uri(text);
  if (!parsed) {
    throw DownloadError("Invalid URL \"" + std::string(text) + "\": " + parsed.error().message());
  }
  urls::url url = *parsed;

  for (int redirects = 0;; ++redirects) {
    auto hop = co_await fetchOnce(url, settings, budget);
    if (hop.location.empty()) co_return Download{hop.status, std::move(hop.body)};
    if (redirects == settings.maxRedirects) {
      throw DownloadError("Redirect limit exceeded: more than " +
                          std::to_string(settings.maxRedirects) + " redirects");
    }
    // A relative location is resolved against the URL that answered with it.
    auto reference = urls::parse_uri_reference(hop.location);
    if (!reference) {
      throw DownloadError("Invalid redirect location \"" + hop.location +
                          "\": " + reference.error().message());
    }
    urls::url next;
    auto resolved = urls::resolve(url, *reference, next);
    if (!resolved) {
      throw DownloadError("Cannot follow redirect to \"" + hop.location +
                          "\": " + resolved.error().message());
    }
    url = std::move(next);
  }
}

}  // namespace tovra::printing
