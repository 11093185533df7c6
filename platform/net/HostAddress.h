#pragma once

// Whether a host or an address is this machine or a private network's, the way the resolver and
// the socket see it rather than the way the name reads. A literal host is taken apart in every
// form the C library's inet_aton accepts (127.1, 2130706433, 0x7f000001, 0177.0.0.1) and every
// IPv6 form (::1, [::1], ::ffff:127.0.0.1, fe80::1%eth0).
//
//   if (platform::isPrivateOrLoopbackHost(url.host)) ...      // refuse before sending
//   request.refusePrivateAddresses = true;                     // and at connect time, since a
//                                                              // public name may resolve to 10.x
//
// Private here: this host (0/8, 127/8, ::, ::1), private ranges (10/8, 172.16/12, 192.168/16,
// fc00::/7, fec0::/10), link-local (169.254/16, fe80::/10) and shared address space (100.64/10);
// IPv6 addresses that carry an IPv4 one (mapped, compatible, NAT64) are judged by that one.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct sockaddr;

namespace platform {

struct IPAddress {
    bool isV6 = false;
    std::array<uint8_t, 16> bytes{}; // IPv4 in the first four, network order
};

// A literal address in any form the resolver takes literally; nothing for a name.
std::optional<IPAddress> parseIPAddress(std::string_view host);

bool isPrivateOrLoopbackAddress(const IPAddress& address);
// An IPv4 or IPv6 socket address; any other family counts as private.
bool isPrivateOrLoopbackAddress(const sockaddr* address);

// A literal address as above, or a name that is this machine by definition ("localhost" and
// names under it). Other names are not resolved here: the connect-time check covers them.
bool isPrivateOrLoopbackHost(std::string_view host);

} // namespace platform
