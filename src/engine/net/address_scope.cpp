#include "engine/net/address_scope.hpp"

#include <cstdint>

namespace tovra::net {
namespace {

bool isLocalOrPrivate(const asio::ip::address_v4& address) {
  const std::uint32_t bits = address.to_uint();
  auto within = [bits](std::uint32_t network, int prefix) {
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - prefix);
    return (bits & mask) == network;
  };
  return within(0x00000000, 8)       // 0.0.0.0/8: connecting to it reaches this machine
         || within(0x7f000000, 8)    // 127.0.0.0/8
         || within(0x0a000000, 8)    // 10.0.0.0/8
         || within(0xac100000, 12)   // 172.16.0.0/12
         || within(0xc0a80000, 16)   // 192.168.0.0/16
         || within(0x64400000, 10)   // 100.64.0.0/10, carrier-grade NAT
         || within(0xa9fe0000, 16);  // 169.254.0.0/16, where cloud metadata services answer
}

}  // namespace

bool isLocalOrPrivate(const asio::ip::address& address) {
  if (address.is_v4()) return isLocalOrPrivate(address.to_v4());
  const auto v6 = address.to_v6();
  if (v6.is_v4_mapped())
    return isLocalOrPrivate(asio::ip::make_address_v4(asio::ip::v4_mapped, v6));
  const auto bytes = v6.to_bytes();
  return v6.is_loopback() || v6.is_unspecified() || v6.is_link_local() ||
         (bytes[0] & 0xfe) == 0xfc;  // fc00::/7, unique local
}

}  // namespace tovra::net
