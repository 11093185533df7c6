#pragma once

// The field writers of the analytics report: each appends one value to a byte buffer, most
// significant byte first, whatever the host's byte order.
//
//   platform::Data report;
//   UsageProtocolData::appendUshort(22, report);
//   UsageProtocolData::appendString("abc", report);   // 00 03 61 62 63
//
// Strings are cut to 255 UTF-16 code units first (never inside a surrogate pair) and written as
// their UTF-8 byte count (u16) and bytes. Short data longer than 65535 bytes is cut to 65535, so
// the count always matches the bytes that follow.

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

class UsageProtocolData {
public:
    static constexpr size_t kMaximumStringLength = 255;

    static void appendBoolean(bool value, platform::Data& data);
    static void appendByte(int8_t value, platform::Data& data);
    static void appendUshort(uint16_t value, platform::Data& data);
    static void appendInt(int32_t value, platform::Data& data);
    static void appendLong(int64_t value, platform::Data& data);
    static void appendFloat(float value, platform::Data& data);
    static void appendDouble(double value, platform::Data& data);
    // Milliseconds since 1970; a missing date writes 0.
    static void appendTimestamp(const std::optional<platform::Date>& date, platform::Data& data);
    static void appendString(const std::string& value, platform::Data& data);
    static void appendTinyData(const platform::Data& value, platform::Data& data);
    static void appendShortData(const platform::Data& value, platform::Data& data);

    // Whole milliseconds from `from` to `to` (truncated), 0 when either is missing.
    static int64_t timeIntervalFrom(const std::optional<platform::Date>& from,
                                    const std::optional<platform::Date>& to);
    static std::string limitStringLength(const std::string& value);
};
