// The symmetric primitives that check and open API keys: AES-256-CBC decryption with PKCS#7
// padding and HMAC-SHA256, on OpenSSL's EVP interface.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tovra::keys {

// A refusal of the cipher layer; the text names the problem, never key material.
struct CryptoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr std::size_t aes256KeySize = 32;
constexpr std::size_t aesBlockSize = 16;

// Decrypts whole 16-byte blocks and removes a checked PKCS#7 padding. Throws CryptoError for a
// key that is not 32 bytes, an IV that is not 16 bytes, a ciphertext that is empty or not whole
// blocks, and a bad padding.
std::string aes256CbcDecrypt(std::string_view key, std::string_view iv,
                             std::string_view ciphertext);

// HMAC-SHA256 of `data` under `key`, as 32 raw bytes.
std::string hmacSha256(std::string_view key, std::string_view data);

// Whether two byte strings are equal, in time that depends only on their lengths.
bool equalConstantTime(std::string_view a, std::string_view b);

// Lower-case hexadecimal.
std::string hex(std::string_view bytes);

// Overwrites a string that held key material before it is released.
void wipe(std::string& secret);

}  // namespace tovra::keys
