#include "devkit/api_keys.hpp"

#include <boost/json/object.hpp>
#include <stdexcept>

#include "devkit/key_crypto.hpp"
#include "engine/codec/base64.hpp"
#include "engine/codec/json.hpp"
#include "engine/keys/crypto.hpp"

namespace tovra::devkit {

std::string makeAppKey() {
  std::string key = randomBytes(keys::aes256KeySize);
  std::string setting = "base64:" + base64Encode(key);
  keys::wipe(key);
  return setting;
}

std::string makeToken() {
  return keys::hex(randomBytes(20));
}

// The length counts bytes, not characters: "abc" becomes s:3:"abc"; while a two-byte UTF-8 letter
// counts as 2. Quotes inside the text need no escaping, since the length marks its end.
std::string serializeString(std::string_view text) {
  return "s:" + std::to_string(text.size()) + ":\"" + std::string(text) + "\";";
}

std::string encryptPayload(std::string_view plaintext, std::string_view appKey) {
  std::string setting(appKey);
  if (const auto at = setting.find("base64:"); at != std::string::npos) setting.erase(at, 7);
  auto key = base64::decode(setting);
  keys::wipe(setting);
  if (!key || key->size() != keys::aes256KeySize)
    throw std::invalid_argument("the app key is not \"base64:\" and Base64 of 32 bytes");

  const std::string iv = base64Encode(randomBytes(keys::aesBlockSize));
  const std::string value = base64Encode(aes256CbcEncrypt(*key, *base64::decode(iv), plaintext));
  const std::string mac = keys::hex(keys::hmacSha256(*key, iv + value));
  keys::wipe(*key);
  const boost::json::object payload{{"iv", iv}, {"value", value}, {"mac", mac}, {"tag", ""}};
  return base64Encode(json::encode(payload));
}

std::string issueApiKey(std::string_view token, std::string_view appKey) {
  return encryptPayload(serializeString(token), appKey);
}

}  // namespace tovra::devkit
