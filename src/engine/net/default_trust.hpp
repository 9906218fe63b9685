// OpenSSL's default trust anchors, read when a certificate check needs them rather than when a
// context is made.
//
// set_default_verify_paths parses the whole default bundle (SSL_CERT_FILE, some 150 CAs) into the
// store at once: tens of milliseconds and over a megabyte for an agent that may never make a call.
// Here the default folder (SSL_CERT_DIR, hashed by subject as c_rehash and update-ca-certificates
// leave it) answers first, one small file per CA asked for; the bundle is read whole only for an
// issuer the folder does not have. The anchors trusted are the same: those of the bundle, the
// folder and the default store, as before.
#pragma once

struct x509_store_st;

namespace tovra::net {

// Adds the default anchors to `store` in place of X509_STORE_set_default_paths.
void addDefaultTrust(x509_store_st* store);

// Starts reading the default bundle of `store` on a thread of its own, once, unless it is read or
// being read: the first handshake calls this, so that an issuer missing from the folder (an
// intermediate the server sends, most often) is looked up in a bundle that was read while the
// handshake waited for the server. Does nothing for a store without addDefaultTrust.
void prefetchDefaultTrust(x509_store_st* store);

}  // namespace tovra::net
