#include "platform/net/HostAddress.h"

#include "platform/net/HeaderText.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace platform {

namespace {

// inet_aton's grammar: one to four numbers joined by dots, each decimal, octal (leading 0) or
// hexadecimal (leading 0x); the last one fills every byte the others left. Other characters are
// turned away first, as inet_aton also takes an address followed by a blank and anything after it.
std::optional<uint32_t> parseIPv4(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEFxX.") != std::string_view::npos)
        return std::nullopt;
    in_addr address{};
    if (inet_aton(std::string(text).c_str(), &address) == 0)
        return std::nullopt;
    return ntohl(address.s_addr);
}

bool isPrivateV4(uint32_t a) {
    return (a >> 24) == 0 || (a >> 24) == 10 || (a >> 24) == 127 || (a >> 16) == 0xa9fe ||
           (a >> 20) == 0xac1 || (a >> 16) == 0xc0a8 || (a >> 22) == (0x6440 >> 6);
}

uint32_t v4At(const std::array<uint8_t, 16>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 |
           uint32_t(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

bool isPrivateV6(const std::array<uint8_t, 16>& b) {
    auto zeroUpTo = [&b](size_t end) {
        for (size_t i = 0; i < end; ++i)
            if (b[i] != 0)
                return false;
        return true;
    };
    if (zeroUpTo(12)) // ::, ::1 and the IPv4-compatible form ::a.b.c.d
        return v4At(b, 12) <= 1 || isPrivateV4(v4At(b, 12));
    if (zeroUpTo(10) && b[10] == 0xff && b[11] == 0xff) // ::ffff:a.b.c.d
        return isPrivateV4(v4At(b, 12));
    static constexpr uint8_t kNat64[12] = {0x00, 0x64, 0xff, 0x9b};
    if (std::memcmp(b.data(), kNat64, 12) == 0)
        return isPrivateV4(v4At(b, 12));
    if (b[0] == 0x20 && b[1] == 0x02) // 6to4 carries its IPv4 address after the prefix
        return isPrivateV4(v4At(b, 2));
    return (b[0] & 0xfe) == 0xfc || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) ||
           (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0);
}

} // namespace

std::optional<IPAddress> parseIPAddress(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    IPAddress address;
    if (auto v4 = parseIPv4(host)) {
        for (int i = 0; i < 4; ++i)
            address.bytes[i] = uint8_t(*v4 >> (24 - 8 * i));
        return address;
    }
    // A zone ("%eth0", "%25eth0" in a URL) names the interface, not the address.
    std::string bare(host.substr(0, host.find('%')));
    in6_addr v6{};
    if (bare.find(':') == std::string::npos || inet_pton(AF_INET6, bare.c_str(), &v6) != 1)
        return std::nullopt;
    address.isV6 = true;
    std::memcpy(address.bytes.data(), &v6, 16);
    return address;
}

bool isPrivateOrLoopbackAddress(const IPAddress& address) {
    return address.isV6 ? isPrivateV6(address.bytes) : isPrivateV4(v4At(address.bytes, 0));
}

bool isPrivateOrLoopbackAddress(const sockaddr* address) {
    if (!address)
        return true;
    IPAddress parsed;
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        std::memcpy(parsed.bytes.data(), &v4->sin_addr, 4);
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        parsed.isV6 = true;
        std::memcpy(parsed.bytes.data(), &v6->sin6_addr, 16);
    } else {
        return true;
    }
    return isPrivateOrLoopbackAddress(parsed);
}

bool isPrivateOrLoopbackHost(std::string_view host) {
    std::string name = net_detail::lowered(std::string(host));
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    if (name == "localhost" || name.ends_with(".localhost"))
        return true;
    auto address = parseIPAddress(name);
    return address && isPrivateOrLoopbackAddress(*address);
}

} // namespace platform
