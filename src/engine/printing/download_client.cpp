#include "engine/printing/download_client.hpp"

#include <openssl/x509.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url.hpp>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "engine/codec/ascii_case.hpp"
#include "engine/codec/utf8.hpp"
#include "engine/log/console.hpp"
#include "engine/log/deadline_text.hpp"
#include "engine/net/address_scope.hpp"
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
  if (url.has_port()) {
    // The resolver would take any number and keep its low 16 bits: port 112882 is 47346.
    const auto port = settings::parseWholeNumber(url.port(), 65535);
    if (!port) {
      throw DownloadError("Invalid port " + std::string(url.port()) + " in URL " +
                          std::string(url.buffer()));
    }
    target.port = std::to_string(*port);
  }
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

// The read buffer holds whatever the parser cannot consume yet: the head, a chunk's size line, the
// trailer. Its bound is therefore theirs. It also keeps Beast from ever storing a trailer field
// longer than its field table can hold (a field over 64 KiB throws out of the read, past this
// coroutine, instead of failing it).
constexpr std::size_t kReadBuffer = kLongestChunkLine;
static_assert(kReadBuffer < 65535 - 2, "a trailer field must fail the read, not throw");
constexpr std::uint32_t kLongestHead = 8 * 1024;
static_assert(kLongestHead < kReadBuffer, "a long head must fail as a head, not as a buffer");

// Sends the GET and reads the head; the body is read only for an answer that is not a redirect.
template <typename Stream>
asio::awaitable<Hop> exchange(Stream& stream, const Target& target, const Budget& budget,
                              const DownloadSettings& settings) {
  const auto maxMegabytes = settings.maxMegabytes;
  http::request<http::empty_body> request{http::verb::get, target.path, 11};
  request.set(http::field::host, target.hostHeader);
  request.set(http::field::user_agent, "Tovra/1.0.0");

  auto check = [&](boost::system::error_code ec, std::string_view step) {
    if (ec == beast::error::timeout) budget.exceeded();
    if (ec == http::error::body_limit) tooLarge(maxMegabytes);
    if (ec == http::error::buffer_overflow) {
      throw DownloadError("Download from " + target.host + " failed while " + std::string(step) +
                          ": a chunk line or the trailer is longer than " +
                          std::to_string(kLongestChunkLine / 1024) + " KiB");
    }
    if (ec) {
      throw DownloadError("Download from " + target.host + " failed while " + std::string(step) +
                          ": " + ec.message());
    }
  };

  beast::get_lowest_layer(stream).expires_at(budget.deadline);
  auto [writeError, written] = co_await http::async_write(stream, request);
  check(writeError, "sending the request");

  beast::flat_buffer buffer(kReadBuffer);
  http::response_parser<http::vector_body<std::uint8_t>> parser;
  parser.header_limit(kLongestHead);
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
  std::optional<std::uint64_t> announced;
  if (parser.content_length()) announced = *parser.content_length();
  std::uint64_t arrived = 0;
  while (!parser.is_done()) {
    auto [bodyError, bodyRead] = co_await http::async_read_some(stream, buffer, parser);
    check(bodyError, "reading the answer");
    if (settings.bodyArriving && parser.get().body().size() != arrived) {
      arrived = parser.get().body().size();
      settings.bodyArriving(arrived, announced);
    }
  }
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
  net::https::AddressCheck allowed;
  if (!settings.allowLocal)
    allowed = [](const asio::ip::address& address) { return !net::isLocalOrPrivate(address); };
  if (auto failure = co_await net::https::connect(tcpStream, downloadLookups(), where,
                                                  budget.deadline, allowed)) {
    if (failure->timedOut) budget.exceeded();
    if (failure->step == net::https::Failure::Step::refusedAddress)
      throw DownloadError("Download from " + target.host +
                          " refused: " + failure->address.to_string() +
                          " is on this machine or a private network (TOVRA_DOWNLOAD_LOCAL is off)");
    if (failure->step == net::https::Failure::Step::resolving)
      throw DownloadError("Failed to look up host " + target.host + ": " +
                          failure->error.message());
    throw DownloadError("Connection to " + target.host + ":" + target.port +
                        " failed: " + failure->error.message());
  }
  if (!target.tls) co_return co_await exchange(tcpStream, target, budget, settings);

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
  auto hop = co_await exchange(stream, target, budget, settings);
  net::https::close(stream, nullptr);
  co_return hop;
}

// TOVRA_DOWNLOAD_LOCAL: on unless it says off; a value that is neither refuses local hosts.
bool localDownloadsFromEnvironment() {
  const char* value = std::getenv("TOVRA_DOWNLOAD_LOCAL");
  if (value == nullptr || *value == '\0') return true;
  for (const char* on : {"1", "on", "true", "yes"})
    if (ascii::iequals(value, on)) return true;
  for (const char* off : {"0", "off", "false", "no"})
    if (ascii::iequals(value, off)) return false;
  log::errorLine(
      "WARNING - TOVRA_DOWNLOAD_LOCAL is not one of 1, on, true, yes, 0, off, false or no; "
      "downloads from this machine and private networks are refused.");
  return false;
}

}  // namespace

DownloadError::DownloadError(std::string_view what)
    : std::runtime_error(utf8::decodeLenient(what)) {}

DownloadSettings downloadSettingsFromEnvironment() {
  DownloadSettings settings;
  constexpr std::uint64_t largest = 1024 * 1024;
  settings.maxMegabytes = settings::wholeNumberFromEnvironment(
      {.name = "TOVRA_MAX_DOWNLOAD_MB", .fallback = settings.maxMegabytes, .most = largest},
      "WARNING - TOVRA_MAX_DOWNLOAD_MB is not a whole number of MB from 1 to " +
          std::to_string(largest) + "; downloads are limited to " +
          std::to_string(settings.maxMegabytes) + " MB.");
  settings.allowLocal = localDownloadsFromEnvironment();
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
    // What was asked for over TLS never continues in the clear.
    if (url.scheme_id() == urls::scheme::https && next.scheme_id() != urls::scheme::https) {
      throw DownloadError("Refused redirect from https to " + std::string(next.scheme()) + ": " +
                          std::string(next.buffer()));
    }
    url = std::move(next);
  }
}

}  // namespace tovra::printing
