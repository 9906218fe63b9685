// Which addresses belong to this machine or a private network rather than to the internet.
#pragma once

#include "engine/asio.hpp"

namespace tovra::net {

// True for loopback (127.0.0.0/8, ::1), unspecified ("this host": 0.0.0.0/8, ::), private
// (10/8, 172.16/12, 192.168/16, the shared 100.64/10, IPv6 unique local fc00::/7) and link-local
// (169.254/16, fe80::/10) addresses, and for IPv4-mapped IPv6 addresses of any of these.
bool isLocalOrPrivate(const asio::ip::address& address);

}  // namespace tovra::net
