#pragma once

// New random (version 4) UUIDs in the platform's text form: 36 characters, upper-case
// hexadecimal in groups of 8, 4, 4, 4 and 12, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
// The bits come from the kernel's random source (the /dev/urandom pool, through getrandom).

#include <array>
#include <cstdint>
#include <string>

namespace platform {

class Uuid {
public:
    static std::string newUuidString();
    // The text form of 16 bytes, as they are (no version bits set).
    static std::string toString(const std::array<uint8_t, 16>& bytes);
};

} // namespace platform
