#pragma once

// The small vocabulary shared by the audio stand-ins: status codes and four-character codes, as
// the platform's C-level audio calls use them. A status of 0 means success; other statuses are
// mostly four printable characters packed most significant first ('pty?').

#include <cstdint>

namespace platform {

using OSStatus = int32_t;
using AudioPropertyID = uint32_t;

constexpr uint32_t fourCharCode(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

constexpr OSStatus noErr = 0;

} // namespace platform
