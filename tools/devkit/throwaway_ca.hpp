// A certificate authority made on the spot, and a certificate for the local machine signed by it:
// TLS for local account servers (development and tests) without touching any real trust store.
#pragma once

#include <string>

namespace tovra::devkit {

struct TlsIdentity {
  std::string caCertificatePem;  // the trust anchor clients load
  std::string certificatePem;    // the server's certificate (for localhost, 127.0.0.1 and ::1)
  std::string privateKeyPem;     // the server's key
};

// Makes a new P-256 CA and a server certificate signed by it for `subjectAltNames` (in OpenSSL's
// form: "DNS:localhost,IP:127.0.0.1"), valid from an hour ago for two days. The CA's key is
// dropped at once, so nothing else can ever be signed by it. Throws std::runtime_error when
// OpenSSL refuses a step.
TlsIdentity makeServerIdentity(const std::string& subjectAltNames);

// The same for localhost, 127.0.0.1 and ::1.
TlsIdentity makeLocalhostIdentity();

}  // namespace tovra::devkit
