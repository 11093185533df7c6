/*
 * Draws 16 random bytes, stamps the version and variant bits over them and prints the result as
 * hexadecimal text.
 */
#include "platform/foundation/Uuid.h"

#include <cerrno>
#include <random>
#include <sys/random.h>

namespace platform {

namespace {

void fillRandom(std::array<uint8_t, 16>& bytes) {
    size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // asks for the rest.
        ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += static_cast<size_t>(n);
    }
    if (filled == bytes.size())
        return;
    // Only when the kernel source is unavailable (very old kernels, seccomp filters).
    std::random_device device;
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(device());
}

} // namespace

std::string Uuid::toString(const std::array<uint8_t, 16>& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Bytes 4, 6, 8 and 10 start new groups, two digits to a byte, which gives 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

std::string Uuid::newUuidString() {
    std::array<uint8_t, 16> bytes{};
    fillRandom(bytes);
    // Only the top bits are replaced: 0xC3 becomes 0x43 here, and 0xFF becomes 0xBF below.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return toString(bytes);
}

} // namespace platform
