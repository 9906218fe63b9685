#include "engine/net/default_trust.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace tovra::net {
namespace {

// The file's bytes, read at once: the file is open no longer than a read takes, even while the
// prefetch thread parses the bundle.
std::string wholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Adds the certificates and revocation lists of a PEM text to the store, as
// X509_load_cert_crl_file would from the file.
void addAll(X509_STORE* store, const std::string& pem) {
  if (pem.empty()) return;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return;
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!infos) return;
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
    const X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509) X509_STORE_add_cert(store, info->x509);
    if (info->crl) X509_STORE_add_crl(store, info->crl);
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
}

// The default bundle of one store, read at most once: by the first lookup that needs it, or
// beforehand by the prefetch thread, which a lookup then waits for.
class DeferredBundle {
 public:
  explicit DeferredBundle(std::string file) : file_(std::move(file)) {}
  ~DeferredBundle() {
    if (prefetch_.joinable()) prefetch_.join();
  }

  void read(X509_LOOKUP* lookup) {
    std::call_once(read_, [&] {
      // A missing or unreadable bundle leaves the folder's anchors, as set_default_verify_paths
      // does; its errors must not reach the error queue of a handshake under way.
      ERR_set_mark();
      addAll(X509_LOOKUP_get_store(lookup), wholeFile(file_));
      ERR_pop_to_mark();
    });
  }

  void prefetch(X509_LOOKUP* lookup) {
    std::lock_guard lock(prefetchMutex_);
    if (prefetchStarted_) return;
    prefetchStarted_ = true;
    prefetch_ = std::thread([this, lookup] { read(lookup); });
  }

 private:
  std::string file_;
  std::once_flag read_;
  std::mutex prefetchMutex_;
  bool prefetchStarted_ = false;
  std::thread prefetch_;
};

DeferredBundle* bundleOf(const X509_LOOKUP* lookup) {
  return static_cast<DeferredBundle*>(X509_LOOKUP_get_method_data(lookup));
}

// Asked only for a subject that neither the store nor the folder has: reads the bundle, then
// answers from the store as the folder's lookup does, with a reference the store holds.
int bySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* ret) {
  auto* bundle = bundleOf(lookup);
  if (!bundle) return 0;
  bundle->read(lookup);
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  if (!X509_STORE_lock(store)) return 0;
  X509_OBJECT* found = X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), type,
                                                       const_cast<X509_NAME*>(name));
  int ok = 0;
  if (X509* cert = found ? X509_OBJECT_get0_X509(found) : nullptr) {
    ok = X509_OBJECT_set1_X509(ret, cert);
    if (ok) X509_free(cert);
  } else if (X509_CRL* crl = found ? X509_OBJECT_get0_X509_CRL(found) : nullptr) {
    ok = X509_OBJECT_set1_X509_CRL(ret, crl);
    if (ok) X509_CRL_free(crl);
  }
  X509_STORE_unlock(store);
  return ok;
}

void freeBundle(X509_LOOKUP* lookup) {
  delete bundleOf(lookup);
}

X509_LOOKUP_METHOD* deferredBundleMethod() {
  static X509_LOOKUP_METHOD* const method = [] {
    X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("tovra deferred default bundle");
    X509_LOOKUP_meth_set_get_by_subject(m, bySubject);
    X509_LOOKUP_meth_set_free(m, freeBundle);
    return m;
  }();
  return method;
}

// Where a store keeps its bundle's lookup, for the prefetch.
int bundleIndex() {
  static const int index = X509_STORE_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

void addDefaultTrust(X509_STORE* store) {
  // The folder and the default store as X509_STORE_set_default_paths adds them (SSL_CERT_DIR
  // applies to both), then the bundle that it would have read first (SSL_CERT_FILE applies).
  if (X509_LOOKUP* folder = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir()))
    X509_LOOKUP_add_dir(folder, nullptr, X509_FILETYPE_DEFAULT);
  if (X509_LOOKUP* defaultStore = X509_STORE_add_lookup(store, X509_LOOKUP_store()))
    X509_LOOKUP_add_store(defaultStore, nullptr);
  const char* file = std::getenv(X509_get_default_cert_file_env());
  if (!file) file = X509_get_default_cert_file();
  if (X509_LOOKUP* bundle = X509_STORE_add_lookup(store, deferredBundleMethod())) {
    X509_LOOKUP_set_method_data(bundle, new DeferredBundle(file));
    X509_STORE_set_ex_data(store, bundleIndex(), bundle);
  }
  ERR_clear_error();
}

void prefetchDefaultTrust(X509_STORE* store) {
  auto* lookup = static_cast<X509_LOOKUP*>(X509_STORE_get_ex_data(store, bundleIndex()));
  if (lookup) bundleOf(lookup)->prefetch(lookup);
}

}  // namespace tovra::net
