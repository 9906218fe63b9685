// Issuing API keys the way the account server's web framework (Laravel) encrypts values:
// Base64 of the JSON object {"iv", "value", "mac", "tag"} with AES-256-CBC under the app key and
// an HMAC-SHA256 over iv and value. For local account servers and tests.
#pragma once

#include <string>
#include <string_view>

namespace tovra::devkit {

// A fresh app key setting: "base64:" and the Base64 of 32 random bytes.
std::string makeAppKey();

// A fresh random token (40 lower-case hex digits).
std::string makeToken();

// The framework's serialized-string form of `text`: s:<byte length>:"<text>";
std::string serializeString(std::string_view text);

// Encrypts `plaintext` as-is under `appKey` (an app key setting; its first "base64:" is dropped)
// with a random IV. Throws std::invalid_argument when the app key is not Base64 of 32 bytes.
std::string encryptPayload(std::string_view plaintext, std::string_view appKey);

// An API key holding `token`: encryptPayload of serializeString(token).
std::string issueApiKey(std::string_view token, std::string_view appKey);

}  // namespace tovra::devkit
