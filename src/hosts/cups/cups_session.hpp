// Connections to the CUPS scheduler and the destination handles taken through them. Blocking:
// used only on the host's own threads.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/printing/channel_error.hpp"

namespace tovra::hosts::cups {

// A host error with CUPS's own status and message text (cupsLastError and cupsLastErrorString of
// this thread) in its details, and the job's id when there is one. Made before any further call,
// which would replace the thread's last error.
printing::ChannelError cupsError(std::string_view code, std::optional<int> jobId = std::nullopt);

// The destination list of the scheduler, with the user's lpoptions defaults applied.
class Destinations {
 public:
  Destinations() = default;
  Destinations(int count, cups_dest_t* dests) : count_(count), dests_(dests) {}
  ~Destinations() { cupsFreeDests(count_, dests_); }
  Destinations(Destinations&& other) noexcept;
  Destinations& operator=(Destinations&&) = delete;

  cups_dest_t* begin() const { return dests_; }
  cups_dest_t* end() const { return dests_ + count_; }
  int count() const { return count_; }
  cups_dest_t* data() const { return dests_; }

  // The destination called `name` ("queue" or "queue/instance"), or null.
  cups_dest_t* find(std::string_view name) const;

 private:
  int count_ = 0;
  cups_dest_t* dests_ = nullptr;
};

// What a destination supports (media, defaults), fetched once per call.
class DestInfo {
 public:
  explicit DestInfo(cups_dinfo_t* info) : info_(info) {}
  ~DestInfo() { cupsFreeDestInfo(info_); }
  DestInfo(DestInfo&& other) noexcept : info_(std::exchange(other.info_, nullptr)) {}
  DestInfo& operator=(DestInfo&&) = delete;
  cups_dinfo_t* get() const { return info_; }

 private:
  cups_dinfo_t* info_;
};

class CupsSession {
 public:
  // Connects to `server` (host[:port] or a socket path) or, when absent, to the scheduler that
  // libcups chooses (CUPS_SERVER, client.conf). Every blocking wait on the connection gives up
  // after `timeout`. Throws a host error when the scheduler cannot be reached.
  CupsSession(const std::optional<std::string>& server, std::chrono::milliseconds timeout);
  ~CupsSession();
  CupsSession(const CupsSession&) = delete;
  CupsSession& operator=(const CupsSession&) = delete;

  http_t* http() const { return http_; }

  // Whether the connection has carried an earlier call: the scheduler may have closed it since
  // (a restart, its idle timeout), which only shows once a request fails on it.
  bool reused() const { return reused_; }
  void markReused() { reused_ = true; }

  // Whether the scheduler has closed the connection or sent something unasked: a connection
  // between calls has nothing to read.
  bool closedByScheduler() const;

  // Where the scheduler is: "host:port" or the socket path.
  const std::string& where() const { return where_; }

  // All destinations. A scheduler that does not answer is a host error, not an empty list. The
  // request is sent once more on a new connection when a reused one turns out broken.
  Destinations destinations();

  // Supported and default values of `dest`; a host error when CUPS cannot tell.
  DestInfo info(cups_dest_t* dest);

 private:
  http_t* http_ = nullptr;
  std::string where_;
  std::chrono::milliseconds timeout_;
  bool reused_ = false;
};

// This thread's connection to `server`, kept between calls: a call takes it when the scheduler
// still holds it open, and a new one otherwise. Threads never share a connection. A call that
// fails drops it (dropKeptSession), since its failure may have left the connection in the
// middle of an exchange.
CupsSession& keptSession(const std::optional<std::string>& server,
                         std::chrono::milliseconds timeout);
void dropKeptSession(const std::optional<std::string>& server, std::chrono::milliseconds timeout);

// The record name of a destination: "queue", or "queue/instance" for an lpoptions instance.
std::string destinationName(const cups_dest_t& dest);

}  // namespace tovra::hosts::cups
