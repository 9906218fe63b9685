// API keys for tests: well-formed ones for a token, and the malformed shapes decoding must refuse.
#pragma once

#include <string>
#include <string_view>

#include "devkit/api_keys.hpp"
#include "devkit/key_crypto.hpp"
#include "engine/codec/base64.hpp"

namespace tovra::testing {

struct KeyMaker {
  // The app key setting the keys are made under.
  std::string appKey = devkit::makeAppKey();

  // A key holding `token` in the framework's serialized-string form.
  std::string forToken(std::string_view token) const { return devkit::issueApiKey(token, appKey); }
  // A key whose decrypted plaintext is exactly `bytes`.
  std::string forPlaintext(std::string_view bytes) const {
    return devkit::encryptPayload(bytes, appKey);
  }
  // A key whose outer layer is `payload` as given (JSON or not).
  static std::string wrap(std::string_view payload) { return devkit::base64Encode(payload); }
  // The payload JSON inside a well-formed key.
  static std::string unwrap(std::string_view key) { return *base64::decode(key); }
};

}  // namespace tovra::testing
