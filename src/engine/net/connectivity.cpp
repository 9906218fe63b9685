#include "engine/net/connectivity.hpp"

#include <algorithm>

namespace tovra::net::connectivity {

bool online(const std::vector<Kind>& kinds) {
  return std::any_of(kinds.begin(), kinds.end(), [](Kind k) { return k != Kind::none; });
}

}  // namespace tovra::net::connectivity

// The Windows query is in connectivity_windows.cpp.
#ifndef _WIN32

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

namespace tovra::net::connectivity {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The kind of a Linux interface, from sysfs where it tells and from the usual names otherwise.
Kind kindOf(const std::string& interface) {
  const std::filesystem::path sys = std::filesystem::path("/sys/class/net") / interface;
  std::error_code ec;
  if (std::filesystem::exists(sys / "wireless", ec) ||
      std::filesystem::exists(sys / "phy80211", ec))
    return Kind::wifi;
  for (std::string_view prefix : {"tun", "tap", "wg", "ppp", "ipsec", "vti"})
    if (startsWith(interface, prefix)) return Kind::vpn;
  for (std::string_view prefix : {"wwan", "rmnet", "ccmni"})
    if (startsWith(interface, prefix)) return Kind::mobile;
  if (startsWith(interface, "bnep")) return Kind::bluetooth;
  // ARPHRD_ETHER is 1.
  std::ifstream type(sys / "type");
  int arpType = 0;
  if (type >> arpType && arpType == 1) return Kind::ethernet;
  return Kind::other;
}

std::vector<Kind> queryInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    throw std::system_error(errno, std::generic_category(), "reading the network interfaces");
  std::map<std::string, Kind> up;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || !entry->ifa_name) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    if (!up.contains(entry->ifa_name)) up.emplace(entry->ifa_name, kindOf(entry->ifa_name));
  }
  freeifaddrs(list);
  std::vector<Kind> kinds;
  for (const auto& [interface, kind] : up)
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  return kinds;
}

// The answer of the last reading of the interfaces, kept until the kernel announces a change.
//
// A route netlink socket subscribed to link and address changes receives the kernel's
// notification of each change as it happens, before the change can be seen in any later reading.
// Each query first takes every notification waiting on the socket without blocking: one that
// finds none can answer with the last reading, any other reads the interfaces again. Without the
// socket every query reads the interfaces.
class InterfaceWatch {
 public:
  InterfaceWatch() {
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd_ < 0) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) stopWatching();
  }
  ~InterfaceWatch() { stopWatching(); }
  InterfaceWatch(const InterfaceWatch&) = delete;
  InterfaceWatch& operator=(const InterfaceWatch&) = delete;

  std::vector<Kind> kinds() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return queryInterfaces();
    takeNotifications();
    if (stale_) {
      kinds_ = queryInterfaces();
      stale_ = false;
    }
    return kinds_;
  }

 private:
  void takeNotifications() {
    char buffer[8192];
    for (;;) {
      const ssize_t size = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (size > 0) {
        stale_ = true;
        continue;
      }
      if (size < 0 && errno == EINTR) continue;
      // The socket's buffer overflowed: notifications were lost.
      if (size < 0 && errno == ENOBUFS) {
        stale_ = true;
        continue;
      }
      if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      // Anything else: the socket can no longer be trusted to tell about changes.
      stopWatching();
      stale_ = true;
      return;
    }
  }

  void stopWatching() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  std::mutex mutex_;
  int fd_ = -1;
  bool stale_ = true;
  std::vector<Kind> kinds_;
};

}  // namespace

Query systemQuery() {
  // The kernel answers at once; there is nothing to wait for.
  auto watch = std::make_shared<InterfaceWatch>();
  return [watch]() -> asio::awaitable<std::vector<Kind>> { co_return watch->kinds(); };
}

}  // namespace tovra::net::connectivity

#endif  // _WIN32
