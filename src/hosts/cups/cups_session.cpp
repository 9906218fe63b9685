#include "hosts/cups/cups_session.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <map>
#include <memory>
#include <utility>

namespace tovra::hosts::cups {

using printing::ChannelError;
using printing::ChannelMap;

ChannelError cupsError(std::string_view code, std::optional<int> jobId) {
  auto status = cupsLastError();
  ChannelMap details;
  details.set("ippStatus", static_cast<std::int64_t>(status));
  details.set("ippStatusName", ippErrorString(status));
  if (jobId) details.set("jobId", *jobId);
  const char* text = cupsLastErrorString();
  return ChannelError(std::string(code), std::string(text && *text ? text : ippErrorString(status)),
                      std::move(details));
}

Destinations::Destinations(Destinations&& other) noexcept
    : count_(std::exchange(other.count_, 0)), dests_(std::exchange(other.dests_, nullptr)) {}

cups_dest_t* Destinations::find(std::string_view name) const {
  if (name.empty()) return nullptr;
  auto slash = name.find('/');
  std::string queue(name.substr(0, slash));
  std::string instance = slash == std::string_view::npos ? "" : std::string(name.substr(slash + 1));
  return cupsGetDest(queue.c_str(), instance.empty() ? nullptr : instance.c_str(), count_, dests_);
}

CupsSession::CupsSession(const std::optional<std::string>& server,
                         std::chrono::milliseconds timeout)
    : timeout_(timeout) {
  // The server choice of libcups is per thread; set it for every connection, since our threads
  // are shared by every host that runs on them.
  cupsSetServer(server ? server->c_str() : nullptr);
  std::string host = cupsServer();
  int port = ippPort();
  where_ = host.starts_with('/') ? host : host + ":" + std::to_string(port);
  http_ = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                       static_cast<int>(timeout.count()), nullptr);
  if (!http_)
    throw ChannelError("cups-unreachable", "Cannot reach the CUPS scheduler at " + where_);
  httpSetTimeout(http_, static_cast<double>(timeout.count()) / 1000.0, nullptr, nullptr);
}

CupsSession::~CupsSession() {
  httpClose(http_);
}

bool CupsSession::closedByScheduler() const {
  pollfd socket{.fd = httpGetFd(http_), .events = POLLIN, .revents = 0};
  return socket.fd < 0 || poll(&socket, 1, 0) != 0;
}

Destinations CupsSession::destinations() {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(http_, &dests);
  // A reused connection that the scheduler closed just now fails without an answer; the list
  // request changes nothing, so it is sent once more on a new connection.
  if (count == 0 && reused_ && httpGetStatus(http_) == HTTP_STATUS_ERROR) {
    cupsFreeDests(count, dests);
    dests = nullptr;
    reused_ = false;
    if (httpReconnect2(http_, static_cast<int>(timeout_.count()), nullptr) != 0)
      throw ChannelError("cups-unreachable", "Cannot reach the CUPS scheduler at " + where_);
    count = cupsGetDests2(http_, &dests);
  }
  Destinations result(count, dests);
  // libcups answers "no destinations" quietly also when the scheduler did not answer; only the
  // last error tells the two apart. A scheduler without queues reports not-found.
  auto status = cupsLastError();
  if (count == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE &&
      status != IPP_STATUS_ERROR_NOT_FOUND) {
    throw cupsError("cups-error");
  }
  return result;
}

DestInfo CupsSession::info(cups_dest_t* dest) {
  auto* info = cupsCopyDestInfo(http_, dest);
  if (!info) throw cupsError("cups-error");
  return DestInfo(info);
}

namespace {

// Per thread, by server and timeout: libcups's connections are not to be shared by threads.
thread_local std::map<std::pair<std::string, std::chrono::milliseconds::rep>,
                      std::unique_ptr<CupsSession>>
    keptSessions;

auto sessionKey(const std::optional<std::string>& server, std::chrono::milliseconds timeout) {
  // A server name never starts with a newline, so "libcups's choice" has a key of its own.
  return std::make_pair(server ? *server : std::string("\n"), timeout.count());
}

}  // namespace

CupsSession& keptSession(const std::optional<std::string>& server,
                         std::chrono::milliseconds timeout) {
  auto& kept = keptSessions[sessionKey(server, timeout)];
  if (kept && kept->closedByScheduler()) kept.reset();
  if (kept) {
    kept->markReused();
  } else {
    kept = std::make_unique<CupsSession>(server, timeout);
  }
  return *kept;
}

void dropKeptSession(const std::optional<std::string>& server, std::chrono::milliseconds timeout) {
  keptSessions.erase(sessionKey(server, timeout));
}

std::string destinationName(const cups_dest_t& dest) {
  std::string name = dest.name;
  if (dest.instance) name += std::string("/") + dest.instance;
  return name;
}

}  // namespace tovra::hosts::cups
