// Host name lookups that never wait for one another and never outlast their caller's deadline.
//
// getaddrinfo blocks and cannot be interrupted, so each lookup runs on a thread of a small pool
// of its own; the caller waits on the service loop only until its deadline. A lookup whose caller
// has gone (deadline passed, request cancelled) is dropped: it never starts when it was still
// queued, and its result is thrown away when it was already running.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/asio.hpp"

namespace tovra::net {

struct LookupResult {
  std::vector<asio::ip::tcp::endpoint> endpoints;
  // Why the lookup failed; asio::error::timed_out when the deadline passed first and
  // asio::error::operation_aborted when the caller's operation was cancelled.
  boost::system::error_code error;
};

class HostLookups {
 public:
  // The blocking lookup itself; the default is getaddrinfo for TCP over IPv4 and IPv6.
  using Resolver = std::function<LookupResult(const std::string& host, const std::string& port)>;

  // At most `maxThreads` lookups run at once; further ones wait in order for a free thread.
  explicit HostLookups(std::size_t maxThreads, Resolver resolver = systemResolver());
  ~HostLookups();
  HostLookups(const HostLookups&) = delete;
  HostLookups& operator=(const HostLookups&) = delete;

  // Looks up `host` for `port` (a number) and completes on the caller's executor by `deadline`
  // at the latest. Failures are values, never exceptions.
  asio::awaitable<LookupResult> resolve(std::string host, std::string port,
                                        std::chrono::steady_clock::time_point deadline);

  static Resolver systemResolver();

 private:
  struct Pool;
  std::shared_ptr<Pool> pool_;
};

// The error category of getaddrinfo's EAI_* codes.
const boost::system::error_category& lookupCategory();

}  // namespace tovra::net
