// HTTP(S) GET of one image for download-and-print: redirects followed, whole body in memory.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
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
};

// The settings of a start: the defaults, with TOVRA_MAX_DOWNLOAD_MB (a whole number of MiB from 1
// to 1048576) when it is set. A value that is not one is reported as one warning line on standard
// error, and the default applies.
DownloadSettings downloadSettingsFromEnvironment();

struct Download {
  unsigned status = 0;
  Bytes body;
};

// The download failed: bad URL, refused scheme, network or TLS failure, too many redirects,
// deadline passed. what() names the failure.
class DownloadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// GETs `url` and reads the whole answer. An answer that is not a followed redirect is returned
// with its status, whatever that is; failures throw DownloadError.
asio::awaitable<Download> download(std::string_view url, const DownloadSettings& settings);

}  // namespace tovra::printing
