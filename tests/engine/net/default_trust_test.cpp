// The default trust anchors (SSL_CERT_FILE, SSL_CERT_DIR), read on demand, against a local HTTPS
// account server whose CA is given only through them.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "devkit/throwaway_ca.hpp"
#include "engine/net/account_client.hpp"
#include "support/account_server.hpp"
#include "support/run_coroutine.hpp"

namespace tovra {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The name c_rehash gives a CA in a certificate folder: its subject's hash, ".0".
std::string hashedName(const std::string& pem) {
  // The memory BIO reads `pem` in place, and the parsed certificate does not depend on it, so the
  // BIO can go before the certificate.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  // Eight hexadecimal digits, ".0" and the terminator need 11 bytes.
  char name[16];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert));
  X509_free(cert);
  return name;
}

// Sets an environment variable for the life of the object, and restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv, which may invalidate the pointer getenv returned. A variable that was
    // not set leaves old_ empty, and the destructor then unsets it.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Just the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

unsigned postWithDefaultTrust(const testing::AccountServerFixture& server) {
  // The TLS context is made anew in each call, so every case builds one after its own environment
  // variables are in place. The stubbed query reports ethernet, which keeps the machine's real
  // interfaces out of the test.
  net::AccountEndpoint endpoint{server.host(), net::makeAccountTlsContext(""),
                                []() -> asio::awaitable<std::vector<net::connectivity::Kind>> {
                                  co_return std::vector{net::connectivity::Kind::ethernet};
                                },
                                5s, nullptr};
  boost::json::object body;
  body["token"] = "abc";
  return testing::runCoroutine(net::REQUEST::PostRequest(std::move(body), std::move(endpoint)))
      .status;
}

TEST(DefaultTrust, TheServersCaIsFoundInTheBundleOrTheFolderAndNowhereElse) {
  testing::AccountServerFixture server;
  const std::string ca = readFile(server.caFile());
  const std::string otherCa = devkit::makeLocalhostIdentity().caCertificatePem;
  // The process id keeps test runs going on at the same time out of each other's folders.
  const fs::path dir = fs::temp_directory_path() / ("tovra-trust-" + std::to_string(getpid()));

  struct Case {
    const char* name;
    std::optional<std::string> bundle;  // the default file's text; none: no such file
    std::optional<std::string> folder;  // the one CA of the default folder
    bool trusted;
  };
  const Case cases[] = {
      {"in the bundle only", ca, std::nullopt, true},
      {"in the folder only", std::nullopt, ca, true},
      {"in the bundle behind another CA", otherCa + ca, otherCa, true},
      {"in neither", otherCa, otherCa, false},
      {"no anchors at all", std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Anchors left by the previous case would change the outcome, so each case starts from an
    // empty folder.
    fs::remove_all(dir);
    fs::create_directories(dir / "certs");
    if (c.bundle) writeFile(dir / "bundle.pem", *c.bundle);
    if (c.folder) writeFile(dir / "certs" / hashedName(*c.folder), *c.folder);
    // Both variables are set even when a case writes no file, so that they point into this folder
    // and not to whatever the process inherited. The objects restore them at the end of each turn.
    ScopedEnv file("SSL_CERT_FILE", (dir / "bundle.pem").string());
    ScopedEnv folder("SSL_CERT_DIR", (dir / "certs").string());
    if (c.trusted) {
      EXPECT_EQ(postWithDefaultTrust(server), 200u) << c.name;
    } else {
      EXPECT_THROW(postWithDefaultTrust(server), std::runtime_error) << c.name;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tovra
