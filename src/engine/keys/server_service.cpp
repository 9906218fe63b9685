#include "engine/keys/server_service.hpp"

#include <boost/json/parse.hpp>
#include <stdexcept>

#include "engine/codec/base64.hpp"
#include "engine/codec/utf8.hpp"
#include "engine/keys/crypto.hpp"
#include "engine/log/console.hpp"

namespace tovra::keys {
namespace {

struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string decodeBase64(std::string_view text, std::string_view what) {
  auto bytes = base64::decode(text);
  if (!bytes) throw DecodeError(std::string(what) + " is not valid Base64");
  return std::move(*bytes);
}

std::string stringMember(const boost::json::object& payload, std::string_view name) {
  const auto* member = payload.if_contains(name);
  if (!member) throw DecodeError("the payload has no \"" + std::string(name) + "\" member");
  if (!member->is_string())
    throw DecodeError("the payload's \"" + std::string(name) + "\" member is not a string");
  return std::string(member->get_string());
}

// The raw key bytes of the app key setting: its first "base64:" is dropped, the rest is Base64.
std::string keyBytes(std::string appKey) {
  if (const auto at = appKey.find("base64:"); at != std::string::npos) appKey.erase(at, 7);
  auto bytes = base64::decode(appKey);
  keys::wipe(appKey);
  if (!bytes) throw DecodeError("the application key is not valid Base64");
  return std::move(*bytes);
}

// The token inside a plaintext that may be in the framework's serialized-string form
// s:<length>:"<token>"; — the text between the first and the last double quote. The length is
// not used, so quotes inside the token stay part of it.
std::string unserialize(std::string text) {
  if (!text.starts_with("s:")) return text;
  const auto first = text.find('"');
  if (first == std::string::npos) return text;
  const auto last = text.rfind('"');
  if (first == last) throw DecodeError("the serialized token has only one double quote");
  return text.substr(first + 1, last - first - 1);
}

// The payload's "mac" must be the lower-case hex HMAC-SHA256 of the "iv" text followed by the
// "value" text under the app key. It is checked before anything is decrypted, so that a changed
// ciphertext is refused the same way whatever its padding would have been: nothing about the
// plaintext leaks through the failure text or its timing.
void checkMac(const boost::json::object& payload, std::string_view key, std::string_view iv,
              std::string_view value) {
  const auto* mac = payload.if_contains("mac");
  std::string data;
  data.reserve(iv.size() + value.size());
  data.append(iv).append(value);
  const std::string expected = keys::hex(keys::hmacSha256(key, data));
  if (!mac || !mac->is_string() || !keys::equalConstantTime(mac->get_string(), expected))
    throw DecodeError("The MAC is invalid.");
}

std::string decode(std::string_view apiKey, const std::string& appKey) {
  const std::string outer = decodeBase64(apiKey, "the API key");
  if (!utf8::isValid(outer)) throw DecodeError("the API key's payload is not valid UTF-8");

  boost::system::error_code ec;
  const boost::json::value parsed = boost::json::parse(outer, ec);
  if (ec) throw DecodeError("the API key's payload is not JSON: " + ec.message());
  if (!parsed.is_object()) throw DecodeError("the API key's payload is not a JSON object");
  const auto& payload = parsed.get_object();

  const std::string ivText = stringMember(payload, "iv");
  const std::string valueText = stringMember(payload, "value");

  std::string key = keyBytes(appKey);
  std::string plaintext;
  try {
    checkMac(payload, key, ivText, valueText);
    const std::string iv = decodeBase64(ivText, "the payload's \"iv\"");
    const std::string ciphertext = decodeBase64(valueText, "the payload's \"value\"");
    plaintext = keys::aes256CbcDecrypt(key, iv, ciphertext);
  } catch (...) {
    keys::wipe(key);
    throw;
  }
  keys::wipe(key);
  return unserialize(utf8::decodeLenient(plaintext));
}

}  // namespace

ServerService::ServerService(AccountSettings settings, net::connectivity::Query connectivity,
                             std::chrono::milliseconds deadline)
    : appKey_(std::move(settings.appKey)),
      calls_(std::make_shared<net::CallQueue>(settings.concurrentCalls, settings.waitingChecks)) {
  endpoint_.host = std::move(settings.accountHost);
  endpoint_.connectivity = std::move(connectivity);
  endpoint_.deadline = deadline;
  endpoint_.sessions = std::make_shared<net::TlsSessionCache>();
  // As many kept connections as calls may run at once: each call has one to itself.
  endpoint_.connections = std::make_shared<net::https::ConnectionPool>(calls_->runningBound());
  try {
    endpoint_.tls = net::makeAccountTlsContext(settings.caFile);
  } catch (const std::exception& e) {
    // Left unset: every verification then fails with its own "Error " line.
    log::errorLine(std::string("WARNING - ") + e.what());
  }
}

std::string ServerService::decryptLaravelToken(std::string_view apiKey) const {
  try {
    return decode(apiKey, appKey_);
  } catch (const std::exception& e) {
    log::line(std::string("Decryption failed: ") + e.what());
    return {};
  }
}

asio::awaitable<KeyCheck> ServerService::validateAPIKey(std::string apiKey) const {
  try {
    std::string token = decryptLaravelToken(apiKey);
    keys::wipe(apiKey);
    // The account server refuses the empty token: asking it would only cost a connection.
    if (token.empty()) co_return KeyCheck::refused;
    const auto turn = co_await calls_->enter();
    if (!turn) {
      keys::wipe(token);
      co_return KeyCheck::busy;
    }
    boost::json::object body;
    body["token"] = token;
    keys::wipe(token);
    const auto answer = co_await net::REQUEST::PostRequest(std::move(body), endpoint_);
    co_return answer.status == 200 ? KeyCheck::confirmed : KeyCheck::refused;
  } catch (const std::exception& e) {
    log::line(std::string("Error ") + e.what());
  }
  co_return KeyCheck::refused;
}

const ServerService& serverService() {
  static const ServerService shared = [] {
    auto settings = AccountSettings::fromEnvironment();
    warnAboutMissing(settings);
    return ServerService(std::move(settings));
  }();
  return shared;
}

}  // namespace tovra::keys
