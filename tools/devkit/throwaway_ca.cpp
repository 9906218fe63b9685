/*
 * Makes a short-lived certificate authority and a server certificate signed by it, in memory, and
 * returns them as PEM text. Both certificates come from newCertificate, which signs with the
 * certificate's own key for the authority and with the authority's key for the server. OpenSSL
 * objects are mostly held by owning pointers, and a refused step that is checked ends the work
 * with an exception.
 */
#include "devkit/throwaway_ca.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tovra::devkit {
namespace {

// Turns an OpenSSL free function into a deleter type without state, so the owning pointers below
// need no function pointer stored in them.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;

void check(bool ok, const char* step) {
  if (!ok)
    throw std::runtime_error(std::string("making the local TLS certificates failed at ") + step);
}

Key newKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context gives OpenSSL both certificates, because values such as "hash" and "keyid:always"
  // are computed from their keys and not taken from the text.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "an extension");
  // X509_add_ext stores a copy, so `ext` is freed here whether or not the call succeeded, and
  // before the check can throw. The -1 appends it after the existing extensions.
  const int added = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  check(added == 1, "an extension");
}

// A certificate for `subjectKey` named `commonName`; self-signed when `issuer` is null. A server's
// certificate (not an authority's) holds `subjectAltNames`.
Certificate newCertificate(EVP_PKEY* subjectKey, const char* commonName, X509* issuer,
                           EVP_PKEY* issuerKey, bool authority,
                           const std::string& subjectAltNames = "") {
  Certificate cert(X509_new());
  check(cert != nullptr, "certificate");
  check(X509_set_version(cert.get(), X509_VERSION_3) == 1, "version");

  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial number");
  // Clears the top bit so that the serial number is positive and still fits in 16 bytes: a first
  // byte of 0xFF becomes 0x7F.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  check(number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())), "serial number");
  BN_free(number);

  // Starting an hour in the past lets a client whose clock runs somewhat slow accept the
  // certificate at once.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Tovra development"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // A self-signed certificate is its own issuer, so its name must be complete by now. For the
  // server, the issuer name must equal the CA's subject, or clients cannot link the two.
  check(X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) == 1,
        "issuer");
  // Must precede the extensions, because the subject key identifier is a hash of this key.
  check(X509_set_pubkey(cert.get(), subjectKey) == 1, "public key");

  X509* signer = issuer ? issuer : cert.get();
  // The authority needs this identifier too: the server certificate's "keyid:always" copies it
  // from the issuer and fails when it is absent.
  addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (authority) {
    // With pathlen:0 the authority can vouch for server certificates but not for further
    // authorities beneath it.
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // Clients match the host they connect to against these names and generally ignore the common
    // name.
    addExtension(cert.get(), signer, NID_subject_alt_name, subjectAltNames.c_str());
  }
  // Signing comes last because the signature covers all the fields and extensions set above; a
  // later change would make it invalid. X509_sign returns the signature's size, hence the test for
  // more than 0.
  check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
  return cert;
}

// `write` must return 1 on success, as the PEM_write_bio functions do. The data pointer refers to
// memory that the BIO owns, so the text is copied into a string before the BIO is freed.
std::string pem(const std::function<int(BIO*)>& write) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(bio && write(bio.get()) == 1, "PEM encoding");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

// The CA has to exist first, since the server certificate takes its issuer name and key identifier
// from it and is signed with its key.
TlsIdentity makeServerIdentity(const std::string& subjectAltNames) {
  const Key caKey = newKey();
  const Certificate ca =
      newCertificate(caKey.get(), "Tovra throw-away CA", nullptr, caKey.get(), true);
  const Key serverKey = newKey();
  const Certificate server =
      newCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), false, subjectAltNames);

  TlsIdentity identity;
  identity.caCertificatePem = pem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); });
  identity.certificatePem = pem([&](BIO* b) { return PEM_write_bio_X509(b, server.get()); });
  identity.privateKeyPem = pem([&](BIO* b) {
    // No cipher is given, so the key is written unencrypted and can be loaded without a password.
    return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return identity;
}

TlsIdentity makeLocalhostIdentity() {
  // The IP entries let a client that connects by number verify the certificate as well as one that
  // uses the name.
  return makeServerIdentity("DNS:localhost,IP:127.0.0.1,IP:0:0:0:0:0:0:0:1");
}

}  // namespace tovra::devkit
