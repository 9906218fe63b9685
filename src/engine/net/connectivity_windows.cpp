// The connectivity query on Windows: the adapters as GetAdaptersAddresses reports them.
#ifdef _WIN32

// winsock2.h before windows.h, which iphlpapi.h includes.
#include <iphlpapi.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "engine/net/connectivity.hpp"

// Mobile broadband adapters (ipifcons.h of newer SDKs than mingw-w64's).
#ifndef IF_TYPE_WWANPP
#define IF_TYPE_WWANPP 243
#endif
#ifndef IF_TYPE_WWANPP2
#define IF_TYPE_WWANPP2 244
#endif

namespace tovra::net::connectivity {
namespace {

Kind kindOf(const IP_ADAPTER_ADDRESSES& adapter) {
  switch (adapter.IfType) {
    case IF_TYPE_IEEE80211:
      return Kind::wifi;
    case IF_TYPE_ETHERNET_CSMACD:
    case IF_TYPE_GIGABITETHERNET:
    case IF_TYPE_FASTETHER:
    case IF_TYPE_FASTETHER_FX:
      return Kind::ethernet;
    case IF_TYPE_WWANPP:
    case IF_TYPE_WWANPP2:
      return Kind::mobile;
    case IF_TYPE_PPP:
    case IF_TYPE_TUNNEL:
      return Kind::vpn;
    default:
      return Kind::other;
  }
}

std::vector<Kind> queryAdapters() {
  constexpr ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                          GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
  // Microsoft's advice: start with 15 KB, and grow when the list grew meanwhile.
  std::vector<unsigned char> buffer(15 * 1024);
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    ULONG size = static_cast<ULONG>(buffer.size());
    result = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    if (result == ERROR_BUFFER_OVERFLOW) buffer.resize(size);
  }
  std::vector<Kind> kinds;
  // No adapters at all is an empty list, not a failure.
  if (result == ERROR_NO_DATA) return kinds;
  if (result != NO_ERROR)
    throw std::system_error(static_cast<int>(result), std::system_category(),
                            "reading the network adapters");
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
       adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) continue;
    if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    if (!adapter->FirstUnicastAddress) continue;
    const Kind kind = kindOf(*adapter);
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  }
  return kinds;
}

}  // namespace

Query systemQuery() {
  // The adapter list is read at each query: Windows answers at once.
  return []() -> asio::awaitable<std::vector<Kind>> { co_return queryAdapters(); };
}

}  // namespace tovra::net::connectivity

#endif  // _WIN32
