/*
 * Runs a table of IPv4, IPv6 and IPv4-mapped addresses through isLocalOrPrivate and compares each
 * answer with the expected flag.
 */
#include "engine/net/address_scope.hpp"

#include <gtest/gtest.h>

namespace tovra::net {
namespace {

TEST(AddressScope, LoopbackPrivateAndLinkLocalAddressesAreLocal) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},
      {"127.255.255.254", true},
      {"0.0.0.0", true},
      {"0.1.2.3", true},
      {"10.20.30.40", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.15.255.255", false},
      {"172.32.0.1", false},
      {"192.168.1.10", true},
      {"192.169.0.1", false},
      {"169.254.169.254", true},
      {"100.64.0.1", true},
      {"100.128.0.1", false},
      {"8.8.8.8", false},
      {"93.184.216.34", false},
      {"11.0.0.1", false},
      {"::1", true},
      {"::", true},
      {"fe80::1", true},
      {"fc00::1", true},
      {"fd12:3456::1", true},
      {"fe00::1", false},
      {"2001:db8::1", false},
      {"2606:4700::1111", false},
      {"::ffff:127.0.0.1", true},
      {"::ffff:10.0.0.1", true},
      {"::ffff:8.8.8.8", false},
  };
  for (const auto& [text, local] : cases)
    EXPECT_EQ(isLocalOrPrivate(asio::ip::make_address(text)), local) << text;
}

}  // namespace
}  // namespace tovra::net
