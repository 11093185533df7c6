/*
 * Converts colours to and from hexadecimal text, rounding each channel to one of 256 steps, so a
 * round trip may shift a value slightly.
 */
#include "platform/graphics/Color.h"

#include <cmath>
#include <cstdio>

namespace platform {

namespace {

// The negated test sends NaN to 0 as well; 0.5 becomes 127.5 and rounds to 128.
int channel(double v) {
    if (!(v > 0.0))
        return 0;
    if (v >= 1.0)
        return 255;
    return static_cast<int>(std::lround(v * 255.0));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string Color::hex() const {
    char buffer[16];
    // Tests the rounded alpha, so 0.999 also counts as opaque and gets the short form.
    if (channel(alpha) == 255)
        std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", channel(red), channel(green), channel(blue));
    else
        std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", channel(red), channel(green), channel(blue),
                      channel(alpha));
    return buffer;
}

std::optional<Color> Color::fromHex(std::string_view text) {
    if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9))
        return std::nullopt;
    // Six digits leave the fourth part untouched, hence opaque.
    double parts[4] = {0.0, 0.0, 0.0, 1.0};
    // Runs three times for 7 characters and four times for 9.
    for (size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        int hi = hexDigit(text[1 + i * 2]);
        int lo = hexDigit(text[2 + i * 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        parts[i] = (hi * 16 + lo) / 255.0;
    }
    return Color{parts[0], parts[1], parts[2], parts[3]};
}

} // namespace platform
