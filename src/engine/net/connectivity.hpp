// Which kinds of network connection the machine has up.
#pragma once

#include <functional>
#include <vector>

#include "engine/asio.hpp"

namespace tovra::net::connectivity {

enum class Kind { wifi, ethernet, mobile, vpn, bluetooth, satellite, other, none };

// One query: the kinds of connection that are up now, possibly empty.
using Query = std::function<asio::awaitable<std::vector<Kind>>()>;

// The machine's own answer: on Linux every interface that is up, not loopback and has an IPv4 or
// IPv6 address, reported by kind. Throws std::system_error when the interfaces cannot be read.
// Each query of one returned Query answers for the interfaces as they are at that moment; the
// interfaces are read again only after the kernel has announced a change of a link or an address.
// On Windows the same rule applies to the adapters of GetAdaptersAddresses, read at each query.
Query systemQuery();

// True when `kinds` holds a kind other than none.
bool online(const std::vector<Kind>& kinds);

}  // namespace tovra::net::connectivity
