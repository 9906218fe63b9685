// The encrypting side of API keys, which only key issuers need: Base64 encoding, AES-256-CBC
// encryption and random bytes. The engine itself only decodes and decrypts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovra::devkit {

// Standard Base64 (RFC 4648 section 4, with padding).
std::string base64Encode(std::string_view bytes);

// Pads with PKCS#7 and encrypts. Throws keys::CryptoError on a key that is not 32 bytes or an
// IV that is not 16 bytes.
std::string aes256CbcEncrypt(std::string_view key, std::string_view iv, std::string_view plaintext);

// `count` bytes from OpenSSL's CSPRNG.
std::string randomBytes(std::size_t count);

}  // namespace tovra::devkit
