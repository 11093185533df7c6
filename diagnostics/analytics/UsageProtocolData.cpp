/*
 * Turns single values into the bytes of the analytics report by appending them to a buffer the
 * caller owns. The integer, floating-point and length fields wider than one byte go through
 * appendBigEndian, and dates first become whole milliseconds. Nothing marks a field's type in the
 * output, so a reader depends on the order in which the writers were called.
 */
#include "diagnostics/analytics/UsageProtocolData.h"

#include <cmath>
#include <cstring>

namespace {

// Writes the lowest given number of bytes, highest of them first: 0x0102 in 2 bytes takes shift 8
// for 01, then shift 0 for 02. Higher bits are dropped.
void appendBigEndian(uint64_t value, int bytes, platform::Data& data) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        data.push_back(uint8_t(value >> shift));
}

// Milliseconds as a signed 64-bit count, truncated; out-of-range values stop at the ends. The
// nudge keeps a difference of two dates from losing a whole millisecond to rounding (10.001 s
// must not come out as 10000 ms).
int64_t milliseconds(double seconds) {
    const double scaled = seconds * 1000.0;
    double millis = std::trunc(scaled + (scaled >= 0.0 ? 1e-3 : -1e-3));
    // Only NaN differs from itself. It has to be caught before the cast, because converting it to
    // an integer is undefined.
    if (!(millis == millis))
        return 0;
    // The limit lies a little below the largest 64-bit value, about 9.223e18, so whatever passes
    // both checks fits the cast. Infinities stop here too.
    if (millis >= 9.2e18)
        return INT64_MAX;
    if (millis <= -9.2e18)
        return INT64_MIN;
    return int64_t(millis);
}

} // namespace

void UsageProtocolData::appendBoolean(bool value, platform::Data& data) {
    data.push_back(value ? 1 : 0);
}

void UsageProtocolData::appendByte(int8_t value, platform::Data& data) {
    data.push_back(uint8_t(value));
}

void UsageProtocolData::appendUshort(uint16_t value, platform::Data& data) {
    appendBigEndian(value, 2, data);
}

void UsageProtocolData::appendInt(int32_t value, platform::Data& data) {
    // Negative numbers go out in two's complement: -1 becomes FF FF FF FF.
    appendBigEndian(uint32_t(value), 4, data);
}

void UsageProtocolData::appendLong(int64_t value, platform::Data& data) {
    appendBigEndian(uint64_t(value), 8, data);
}

void UsageProtocolData::appendFloat(float value, platform::Data& data) {
    uint32_t bits;
    // Copies the bit pattern without converting the number, so 1.0f is written as 3F 80 00 00.
    std::memcpy(&bits, &value, 4);
    appendBigEndian(bits, 4, data);
}

void UsageProtocolData::appendDouble(double value, platform::Data& data) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    appendBigEndian(bits, 8, data);
}

void UsageProtocolData::appendTimestamp(const std::optional<platform::Date>& date, platform::Data& data) {
    appendLong(date ? milliseconds(date->timeIntervalSince1970()) : 0, data);
}

std::string UsageProtocolData::limitStringLength(const std::string& value) {
    // Count UTF-16 code units: characters beyond U+FFFF take two.
    size_t units = 0;
    size_t at = 0;
    while (at < value.size()) {
        const unsigned char lead = static_cast<unsigned char>(value[at]);
        // The lead byte tells the length of the UTF-8 sequence, so the loop steps from character
        // to character and a cut falls between two of them.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const size_t width = length == 4 ? 2 : 1;
        // With 254 letters followed by a four-byte character, 254 + 2 exceeds 255, so the cut
        // comes before that character and 254 units remain.
        if (units + width > kMaximumStringLength)
            return value.substr(0, at);
        units += width;
        at += length;
    }
    return value;
}

void UsageProtocolData::appendString(const std::string& value, platform::Data& data) {
    const std::string cut = limitStringLength(value);
    // The count is taken after the cut and in bytes, not characters: a single "é" is written as 00
    // 02 C3 A9.
    appendUshort(uint16_t(cut.size()), data); // at most 255 x 4 bytes
    data.insert(data.end(), cut.begin(), cut.end());
}

void UsageProtocolData::appendTinyData(const platform::Data& value, platform::Data& data) {
    const size_t length = value.size() % 256;
    data.push_back(uint8_t(length));
    data.insert(data.end(), value.begin(), value.begin() + long(length));
}

void UsageProtocolData::appendShortData(const platform::Data& value, platform::Data& data) {
    const size_t length = std::min<size_t>(value.size(), 0xFFFF);
    appendUshort(uint16_t(length), data);
    data.insert(data.end(), value.begin(), value.begin() + long(length));
}

int64_t UsageProtocolData::timeIntervalFrom(const std::optional<platform::Date>& from,
                                            const std::optional<platform::Date>& to) {
    if (!from || !to)
        return 0;
    return milliseconds(to->timeIntervalSince(*from));
}
