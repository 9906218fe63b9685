/*
 * Reports which kinds of network connection the machine has, judged from its interfaces and not by
 * sending anything. systemQuery() wraps the interface scan in a coroutine, and online() reduces a
 * list of kinds to a yes or no. The scan reads addresses through getifaddrs and classifies each
 * interface with the help of sysfs and its name.
 */
#include "engine/core/connectivity.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

namespace tovra::connectivity {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The kind of a Linux interface, from sysfs where it tells and from the usual names otherwise.
Kind kindOf(const std::string& interface) {
  const std::filesystem::path sys = std::filesystem::path("/sys/class/net") / interface;
  // With an error code, a path that cannot be examined counts as absent instead of throwing.
  std::error_code ec;
  if (std::filesystem::exists(sys / "wireless", ec) ||
      std::filesystem::exists(sys / "phy80211", ec))
    return Kind::wifi;
  // Wireless and tap interfaces can report the Ethernet type as well, so these checks must come
  // before the type is read.
  for (std::string_view prefix : {"tun", "tap", "wg", "ppp", "ipsec", "vti"})
    if (startsWith(interface, prefix)) return Kind::vpn;
  for (std::string_view prefix : {"wwan", "rmnet", "ccmni"})
    if (startsWith(interface, prefix)) return Kind::mobile;
  if (startsWith(interface, "bnep")) return Kind::bluetooth;
  // ARPHRD_ETHER is 1.
  std::ifstream type(sys / "type");
  int arpType = 0;
  // A missing or unreadable type file makes the extraction fail, and the interface falls through
  // to other.
  if (type >> arpType && arpType == 1) return Kind::ethernet;
  return Kind::other;
}

std::vector<Kind> queryInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    throw std::system_error(errno, std::generic_category(), "reading the network interfaces");
  // Keyed by name because getifaddrs gives one entry per address; the kind is then looked up once
  // per interface.
  std::map<std::string, Kind> up;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || !entry->ifa_name) continue;
    const int family = entry->ifa_addr->sa_family;
    // Entries of other families are passed over, so an interface without an IP address does not
    // count as a connection.
    if (family != AF_INET && family != AF_INET6) continue;
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    if (!up.contains(entry->ifa_name)) up.emplace(entry->ifa_name, kindOf(entry->ifa_name));
  }
  freeifaddrs(list);
  std::vector<Kind> kinds;
  // Keeps each kind once, in order of interface name: eth0, eth1 and a wireless wlan0 give
  // ethernet, wifi.
  for (const auto& [interface, kind] : up)
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  return kinds;
}

}  // namespace

std::string_view name(Kind kind) {
  switch (kind) {
    case Kind::wifi:
      return "wifi";
    case Kind::ethernet:
      return "ethernet";
    case Kind::mobile:
      return "mobile";
    case Kind::vpn:
      return "vpn";
    case Kind::bluetooth:
      return "bluetooth";
    case Kind::satellite:
      return "satellite";
    case Kind::other:
      return "other";
    case Kind::none:
      return "none";
  }
  return "other";
}

// The scan runs when the returned coroutine is awaited, so its std::system_error reaches the
// awaiting code and not the caller of this function.
Query systemQuery() {
  // getifaddrs answers from the kernel at once; there is nothing to wait for.
  return []() -> asio::awaitable<std::vector<Kind>> { co_return queryInterfaces(); };
}

// An empty list, which the scan gives when nothing but loopback is up, counts as offline.
bool online(const std::vector<Kind>& kinds) {
  return std::any_of(kinds.begin(), kinds.end(), [](Kind k) { return k != Kind::none; });
}

}  // namespace tovra::connectivity
