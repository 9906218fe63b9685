/*
 * Runs a devkit::AccountServer on a background thread and lets a test swap its answers while it
 * runs. The constructor writes the CA certificate to a temporary file, starts the server and then
 * the thread that drives it. Requests arrive on that thread, so responder_ and received_ are
 * reached under mutex_.
 */
#include "support/account_server.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tovra::testing {

AccountServerFixture::AccountServerFixture(const std::string& address) {
  answer({200, ""});
  const auto identity = devkit::makeLocalhostIdentity();
  std::string pattern = (std::filesystem::temp_directory_path() / "tovra-test-ca-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary CA file");
  close(fd);
  caFile_ = pattern;
  std::ofstream(caFile_) << identity.caCertificatePem;

  // The responder runs while mutex_ is held, so one that called received() or answer() on this
  // fixture would deadlock.
  auto respond = [this](const devkit::ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    received_.push_back(request);
    return responder_(request);
  };
  server_ = std::make_unique<devkit::AccountServer>(io_.get_executor(), identity, respond, address);
  port_ = server_->port();
  server_->start();
  thread_ = std::thread([this] { io_.run(); });
}

AccountServerFixture::~AccountServerFixture() {
  // The loop thread is joined before the server is destroyed, so no handler can still be using it.
  io_.stop();
  thread_.join();
  server_.reset();
  std::filesystem::remove(caFile_);
}

std::string AccountServerFixture::host() const {
  return "localhost:" + std::to_string(port_);
}

void AccountServerFixture::answer(devkit::Reply reply) {
  std::lock_guard lock(mutex_);
  responder_ = [reply](const devkit::ReceivedRequest&) { return reply; };
}

void AccountServerFixture::acceptTokens(std::vector<std::string> tokens) {
  std::lock_guard lock(mutex_);
  responder_ = devkit::tokenResponder(std::move(tokens));
}

void AccountServerFixture::respond(devkit::Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

std::vector<devkit::ReceivedRequest> AccountServerFixture::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

}  // namespace tovra::testing
