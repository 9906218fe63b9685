#include "devkit/key_crypto.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "engine/keys/crypto.hpp"

namespace tovra::devkit {
namespace {

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

unsigned char* bytes(std::string& s) {
  return reinterpret_cast<unsigned char*>(s.data());
}

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::string base64Encode(std::string_view data) {
  // Four characters for each group of three bytes, the last one rounded up: 32 bytes make 11
  // groups and 44 characters. EVP_EncodeBlock also writes a closing NUL, which falls on the
  // string's own terminator and is not counted in its result.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(bytes(out), bytes(data), static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string aes256CbcEncrypt(std::string_view key, std::string_view iv,
                             std::string_view plaintext) {
  if (key.size() != keys::aes256KeySize)
    throw keys::CryptoError("the application key is " + std::to_string(key.size()) +
                            " bytes long; AES-256 needs 32");
  if (iv.size() != keys::aesBlockSize)
    throw keys::CryptoError("the initialisation vector is " + std::to_string(iv.size()) +
                            " bytes long; AES-CBC needs 16");
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  std::string out(plaintext.size() + keys::aesBlockSize, '\0');
  int length = 0;
  int tail = 0;
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), bytes(out), &length, bytes(plaintext),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), bytes(out) + length, &tail) != 1)
    throw keys::CryptoError("the cipher failed");
  out.resize(static_cast<std::size_t>(length + tail));
  return out;
}

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(bytes(out), static_cast<int>(count)) != 1)
    throw keys::CryptoError("no random bytes available");
  return out;
}

}  // namespace tovra::devkit
