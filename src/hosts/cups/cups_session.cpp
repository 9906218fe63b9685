#include "hosts/cups/cups_session.hpp"

#include <sys/socket.h>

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
                         std::chrono::milliseconds timeout) {
  // The server choice of libcups is per thread; set it on every call, since our threads are
  // shared by every host that runs on them.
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

Destinations CupsSession::destinations() {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(http_, &dests);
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

std::string destinationName(const cups_dest_t& dest) {
  std::string name = dest.name;
  if (dest.instance) name += std::string("/") + dest.instance;
  return name;
}

}  // namespace tovra::hosts::cups
