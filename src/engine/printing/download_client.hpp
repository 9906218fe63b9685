// HTTP(S) GET of one image for download-and-print: redirects followed, whole body in memory.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/asio.hpp"
#include "engine/printing/channel_value.hpp"

namespace tovra::printing {

struct DownloadSettings {
  // The whole download (every redirect hop included) must finish within this time.
  std::chrono::milliseconds deadline = std::chrono::seconds(60);
  // Redirects followed before the download fails.
  int maxRedirects = 5;
  // Largest answer body, in MiB: a larger one, announced or as it arrives, fails the download.
  std::uint64_t maxMegabytes = 64;
  // The trust anchors that HTTPS servers are checked against; null: OpenSSL's default trust store
  // (SSL_CERT_FILE / SSL_CERT_DIR apply).
  std::shared_ptr<asio::ssl::context> tls;
  // Whether hosts on this machine and on private networks may be downloaded from (label servers
  // often are). When false, every hop is checked by the address it connects to, whatever its name.
  bool allowLocal = true;
  // When set: told on the service loop, each time more of the image's body has arrived, how much
  // has (and the length its answer announced, if any), so that a memory budget can count it. An
  // exception it throws fails the download with that exception's text.
  std::function<void(std::uint64_t arrived, std::optional<std::uint64_t> announced)> bodyArriving;
};

// Bounds of the lines an answer's parser must hold whole before it can go on: a chunk's size line
// with its extensions, and the trailer after the last chunk. Over it the download fails. The head
// has a bound of its own (8 KiB).
inline constexpr std::size_t kLongestChunkLine = 16 * 1024;

// The settings of a start: the defaults, with TOVRA_MAX_DOWNLOAD_MB (a whole number of MiB from 1
// to 1048576) and TOVRA_DOWNLOAD_LOCAL ("1", "on", "true" or "yes" allow local hosts, "0", "off",
// "false" or "no" refuse them, in any case) when they are set. A value that is not one of these is
// reported as one warning line on standard error; then the default size applies, and local hosts
// are refused (a mistyped "off" must not leave them open).
DownloadSettings downloadSettingsFromEnvironment();

struct Download {
  unsigned status = 0;
  Bytes body;
};

// The download failed: bad URL, refused scheme or port, network or TLS failure, too many
// redirects, a redirect from HTTPS to HTTP, a refused local host, deadline passed. what() names the
// failure, and is valid UTF-8 whatever the URLs it quotes held (malformed bytes become U+FFFD).
class DownloadError : public std::runtime_error {
 public:
  explicit DownloadError(std::string_view what);
};

// GETs `url` and reads the whole answer. An answer that is not a followed redirect is returned
// with its status, whatever that is; failures throw DownloadError.
asio::awaitable<Download> download(std::string_view url, const DownloadSettings& settings);

}  // namespace tovra::printing
