// HTTP(S) GET of one image for download-and-print: redirects followed, whole body in memory.
#pragma once

#include <chrono>
#include <cstdint>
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
  // PEM file of extra trust anchors, besides OpenSSL's default verify paths (test servers).
  std::optional<std::string> extraCaFile;
  // Largest answer body, in MiB: a larger one, announced or as it arrives, fails the download.
  std::uint64_t maxMegabytes = 64;
};

// The settings of a start: the defaults, with TOVRA_MAX_DOWNLOAD_MB (a whole number of MiB from 1
// to 1048576) when it is set. A value that is not one is reported as one warning line on standard
// error, and the default applies.
DownloadSettings downloadSettingsFromEnvironment();

// The settings every download uses; tests change them for their servers.
const DownloadSettings& downloadSettings();
DownloadSettings setDownloadSettings(DownloadSettings settings);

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
