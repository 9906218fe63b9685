/*
 * Makes the console's secret, turns port and secret into the file's text, and reads that text
 * back. Removal goes through the same reader, so a file the reader rejects stays in place.
 */
#include "web/console_file.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "engine/codec/number.hpp"

namespace tovra::web {

std::string randomSecret() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw std::runtime_error("the random generator failed");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    // High half first: byte 0x3f becomes "3f".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xf];
  }
  // These bytes are the secret in another form. A plain memset of an array about to go out of
  // scope could be optimised away.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return text;
}

std::string consoleFileText(const ConsoleFile& file) {
  return "port=" + std::to_string(file.port) + "\nsecret=" + file.secret + "\n";
}

std::optional<ConsoleFile> readConsoleFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  ConsoleFile file;
  bool hasPort = false;
  std::string line;
  // Lines with other prefixes are skipped, and of repeated lines the last one counts.
  while (std::getline(in, line)) {
    if (line.starts_with("port=")) {
      const auto value = number::readUnsigned(std::string_view(line).substr(5));
      if (!value || *value < 1 || *value > 65535) return std::nullopt;
      file.port = static_cast<unsigned short>(*value);
      hasPort = true;
    } else if (line.starts_with("secret=")) {
      file.secret = line.substr(7);
    }
  }
  if (!hasPort || file.secret.empty()) return std::nullopt;
  return file;
}

void removeConsoleFile(const std::filesystem::path& path, const std::string& secret) {
  const auto file = readConsoleFile(path);
  // Sizes must match first, since CRYPTO_memcmp reads secret.size() bytes from both sides.
  if (file && file->secret.size() == secret.size() &&
      CRYPTO_memcmp(file->secret.data(), secret.data(), secret.size()) == 0) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
}

}  // namespace tovra::web
