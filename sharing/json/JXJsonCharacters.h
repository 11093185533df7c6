#pragma once

// Byte classes of JSON text, shared by the parser and the writer. The tables are built at compile
// time, so no thread can see them half made.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace json {

namespace detail {
enum : uint8_t { kWhitespace = 1, kDigit = 2, kStringStop = 4 };

constexpr std::array<uint8_t, 256> makeClasses() {
    std::array<uint8_t, 256> classes{};
    for (unsigned char ch : {' ', '\t', '\n', '\v', '\f', '\r'})
        classes[ch] |= kWhitespace;
    for (unsigned char ch = '0'; ch <= '9'; ++ch)
        classes[ch] |= kDigit;
    // What ends a run of plain string characters, and what the writer must escape.
    for (unsigned ch = 0; ch < 0x20; ++ch)
        classes[ch] |= kStringStop;
    classes['"'] |= kStringStop;
    classes['\\'] |= kStringStop;
    return classes;
}

inline constexpr std::array<uint8_t, 256> kClasses = makeClasses();
} // namespace detail

inline bool isWhitespace(char ch) {
    return detail::kClasses[static_cast<unsigned char>(ch)] & detail::kWhitespace;
}
inline bool isDigit(char ch) {
    return detail::kClasses[static_cast<unsigned char>(ch)] & detail::kDigit;
}
inline bool isStringStop(char ch) {
    return detail::kClasses[static_cast<unsigned char>(ch)] & detail::kStringStop;
}

// The first quote, backslash or control byte in [p, end), or end. Strings are most of a typical
// document, so this looks at eight bytes at a time.
inline const char* findStringStop(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kHighs = 0x8080808080808080ull;
        while (end - p >= 8) {
            uint64_t bytes;
            std::memcpy(&bytes, p, 8);
            uint64_t quote = bytes ^ (kOnes * '"');
            uint64_t backslash = bytes ^ (kOnes * '\\');
            // Each term flags its first matching byte exactly; stray flags only appear above it.
            uint64_t found = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                             ((bytes - kOnes * 0x20) & ~bytes);
            found &= kHighs;
            if (found != 0)
                return p + (std::countr_zero(found) >> 3);
            p += 8;
        }
    }
    while (p != end && !isStringStop(*p))
        ++p;
    return p;
}

} // namespace json
