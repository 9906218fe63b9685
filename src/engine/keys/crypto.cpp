/*
 * Wraps OpenSSL's cipher and HMAC calls for byte strings, turning their failures into CryptoError.
 * The functions share no state: each decryption owns its context, which is freed on every return
 * and throw. MACs come back as raw bytes, and hex() gives the text form.
 */
#include "engine/keys/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>

namespace tovra::keys {
namespace {

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

unsigned char* bytes(std::string& s) {
  return reinterpret_cast<unsigned char*>(s.data());
}

// EVP takes bare pointers and reads 32 and 16 bytes whatever the views hold, so a shorter key or
// IV would be read past its end.
void checkKeyAndIv(std::string_view key, std::string_view iv) {
  if (key.size() != aes256KeySize)
    throw CryptoError("the application key is " + std::to_string(key.size()) +
                      " bytes long; AES-256 needs 32");
  if (iv.size() != aesBlockSize)
    throw CryptoError("the initialisation vector is " + std::to_string(iv.size()) +
                      " bytes long; AES-CBC needs 16");
}

}  // namespace

std::string aes256CbcDecrypt(std::string_view key, std::string_view iv,
                             std::string_view ciphertext) {
  checkKeyAndIv(key, iv);
  if (ciphertext.empty() || ciphertext.size() % aesBlockSize != 0)
    throw CryptoError("the ciphertext is " + std::to_string(ciphertext.size()) +
                      " bytes long, not a whole number of 16-byte blocks");
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw CryptoError("the cipher could not be set up");
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv)) != 1)
    throw CryptoError("the cipher refused the key or initialisation vector");
  // One block of slack beyond the input. With 32 bytes of ciphertext and 5 of padding, the update
  // writes 16 and holds back the last block, the final call adds 11, and the result is cut to 27.
  std::string out(ciphertext.size() + aesBlockSize, '\0');
  int length = 0;
  if (EVP_DecryptUpdate(ctx.get(), bytes(out), &length, bytes(ciphertext),
                        static_cast<int>(ciphertext.size())) != 1)
    throw CryptoError("the cipher failed");
  // EVP checks every padding byte: the last byte n is 1..16 and the last n bytes all equal n.
  int tail = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), bytes(out) + length, &tail) != 1) {
    // The buffer may already hold decrypted blocks, so it is overwritten before the throw releases
    // it.
    OPENSSL_cleanse(out.data(), out.size());
    throw CryptoError("bad padding (wrong key or damaged payload)");
  }
  out.resize(static_cast<std::size_t>(length + tail));
  return out;
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  std::string mac(EVP_MAX_MD_SIZE, '\0');
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes(data), data.size(),
            bytes(mac), &length))
    throw CryptoError("HMAC-SHA256 failed");
  mac.resize(length);
  return mac;
}

std::string hex(std::string_view data) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (const unsigned char c : data) {
    // The unsigned type keeps bytes from 0x80 up from giving a negative index: 0xAF becomes "af".
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0x0F]);
  }
  return out;
}

bool equalConstantTime(std::string_view a, std::string_view b) {
  // Sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both sides.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipe(std::string& secret) {
  // clear() alone would only reset the length and leave the bytes in memory, so the overwrite must
  // come first.
  OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace tovra::keys
