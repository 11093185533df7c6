#pragma once

// The integer a decimal text begins with, as the platform's strings read one: leading white space
// and a sign, then the digits up to the first other character; 0 when there are none, and the
// nearest 32-bit value when the number is larger than that ("1e3" reads 1, "0x1F" 0, " +45.9s" 45).

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

namespace platform {

inline int32_t leadingInteger(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    int64_t magnitude = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        magnitude = std::min<int64_t>(magnitude * 10 + (text[at] - '0'), int64_t{INT32_MAX} + 1);
    return static_cast<int32_t>(negative ? -magnitude : std::min<int64_t>(magnitude, INT32_MAX));
}

} // namespace platform
