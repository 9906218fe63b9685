// API key decoding (ServerService::decryptLaravelToken) under a fixed app key.
//
// An input is an x-api-key value as a client sends it, unless its first byte picks a layer to
// reach deeper, past what random mutation of Base64 rarely gets through:
//   0x01  the rest is the key's JSON payload; it is Base64-encoded here;
//   0x02  the same, and a payload with "iv" and "value" strings gets a valid "mac" for them, so
//         arbitrary ciphertexts and IVs reach the cipher and the padding check;
//   0x03  the rest is a token (after one flag byte) that the key maker encrypts, bare or in the
//         framework's serialized form; decoding must give it back.
// Decoding never throws, writes at most one console line and only on failure, and that line
// never shows the app key.
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <string>
#include <vector>

#include "devkit/api_keys.hpp"
#include "devkit/key_crypto.hpp"
#include "devkit/output_capture.hpp"
#include "engine/codec/base64.hpp"
#include "engine/codec/json.hpp"
#include "engine/codec/utf8.hpp"
#include "engine/keys/crypto.hpp"
#include "engine/keys/server_service.hpp"
#include "fuzz_app_key.hpp"
#include "harness.hpp"

namespace {

using tovra::fuzz::check;
using tovra::fuzz::kAppKey;
namespace base64 = tovra::base64;
namespace keys = tovra::keys;

// Standard output, where decoding writes its console line, captured until the process exits and
// cleared around each input; what the harness's runner writes there reaches the real stream at
// exit.
tovra::devkit::OutputCapture& consoleOutput() {
  static tovra::devkit::OutputCapture capture(STDOUT_FILENO, stdout);
  return capture;
}

// The console lines written since the input began.
std::vector<std::string> consoleLines() {
  const std::string captured = consoleOutput().text();
  std::vector<std::string> lines;
  for (std::string_view text = captured; !text.empty();) {
    const auto end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

const tovra::keys::ServerService& service() {
  static const auto* shared = new tovra::keys::ServerService({std::string(kAppKey), {}, {}});
  return *shared;
}

const std::string& keyBytes() {
  static const std::string bytes = *base64::decode(kAppKey.substr(7));
  return bytes;
}

// The payload with a "mac" that matches its "iv" and "value", when it has both as strings.
std::string withValidMac(std::string_view payload) {
  boost::system::error_code ec;
  auto parsed = boost::json::parse(payload, ec);
  if (ec || !parsed.is_object()) return std::string(payload);
  auto& object = parsed.get_object();
  const auto* iv = object.if_contains("iv");
  const auto* value = object.if_contains("value");
  if (!iv || !iv->is_string() || !value || !value->is_string()) return std::string(payload);
  std::string signedText(iv->get_string());
  signedText += value->get_string();
  object["mac"] = keys::hex(keys::hmacSha256(keyBytes(), signedText));
  try {
    return tovra::json::encode(parsed);
  } catch (const tovra::json::NoJsonForm&) {
    return std::string(payload);
  }
}

std::string decrypt(std::string_view apiKey) {
  try {
    return service().decryptLaravelToken(apiKey);
  } catch (...) {
    check(false, "decoding a key never throws");
  }
  return {};
}

void checkConsole(const std::string& token, std::string_view input) {
  const auto lines = consoleLines();
  check(lines.size() <= 1, "one console line at most");
  if (lines.empty()) return;
  check(token.empty(), "a console line only for a failure");
  check(lines.front().starts_with("Decryption failed: "), "the failure line has its prefix");
  if (input.find(kAppKey.substr(7)) == std::string_view::npos &&
      input.find(keyBytes()) == std::string_view::npos) {
    check(lines.front().find(kAppKey.substr(7)) == std::string::npos &&
              lines.front().find(keyBytes()) == std::string::npos,
          "the app key is never written");
  }
}

// A token the key maker encrypted comes back; malformed UTF-8 in it as U+FFFD.
void checkRoundTrip(std::string_view rest) {
  if (rest.empty()) return;
  const bool serialized = (rest.front() & 1) != 0;
  const std::string token(rest.substr(1));
  const std::string plaintext = serialized ? tovra::devkit::serializeString(token) : token;
  const std::string decoded = decrypt(tovra::devkit::encryptPayload(plaintext, kAppKey));
  const std::string expected = tovra::utf8::decodeLenient(token);
  if (serialized || !expected.starts_with("s:")) {
    check(decoded == expected, "an encrypted token decodes back");
    check(consoleLines().empty(), "a good key writes no console line");
  }
  checkConsole(decoded, rest);
}

void checkInput(std::string_view input) {
  const char mode = input.empty() ? 0 : input.front();
  const std::string_view rest = input.empty() ? input : input.substr(1);
  std::string apiKey;
  switch (mode) {
    case 0x01:
      apiKey = tovra::devkit::base64Encode(rest);
      break;
    case 0x02:
      apiKey = tovra::devkit::base64Encode(withValidMac(rest));
      break;
    case 0x03:
      checkRoundTrip(rest);
      return;
    default:
      apiKey = std::string(input);
  }
  checkConsole(decrypt(apiKey), input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  service();
  consoleOutput().clear();
  checkInput(tovra::fuzz::asText(data, size));
  // The input's lines were there to be checked, not shown.
  consoleOutput().clear();
  return 0;
}
