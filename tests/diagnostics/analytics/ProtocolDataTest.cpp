/*
 * Pins the byte format of the agent's reports: how each field type is written, where strings are
 * cut, how intervals become milliseconds and how the closing checksum is formed. The append
 * functions add to the end of a buffer the caller passes in, so their call order is the field
 * order. Field rows compare the whole buffer as hex text, which also catches stray or missing
 * bytes. The checksum is held against known values and zlib's crc32, and its table is requested
 * from several threads at once.
 */
#include "AnalyticsTestSupport.h"
#include "diagnostics/analytics/UsageProtocolData.h"

#include <array>
#include <functional>
#include <thread>
#include <vector>
#include <zlib.h>

namespace {

using P = UsageProtocolData;

// One row: write appends a field to an empty buffer, and bytes is the entire result as hex text.
struct FieldCase {
    const char* name;
    std::function<void(platform::Data&)> write;
    const char* bytes;
};

TEST(ProtocolDataTest, eachFieldIsWrittenBigEndian) {
    // A time of 1.5 s is 1500 ms, hex 5DC, in eight bytes, and a missing one is eight zero bytes,
    // so later fields keep their place. String lengths count UTF-8 bytes: e acute is one character
    // with the prefix 2. Tiny data has a one-byte length, short data a two-byte one.
    const FieldCase cases[] = {
        {"ushort 1", [](auto& d) { P::appendUshort(1, d); }, "00 01"},
        {"int -1", [](auto& d) { P::appendInt(-1, d); }, "FF FF FF FF"},
        {"long 1", [](auto& d) { P::appendLong(1, d); }, "00 00 00 00 00 00 00 01"},
        {"long -2", [](auto& d) { P::appendLong(-2, d); }, "FF FF FF FF FF FF FF FE"},
        {"float 1", [](auto& d) { P::appendFloat(1.0f, d); }, "3F 80 00 00"},
        {"double 1", [](auto& d) { P::appendDouble(1.0, d); }, "3F F0 00 00 00 00 00 00"},
        {"timestamp 1.5 s", [](auto& d) { P::appendTimestamp(platform::Date::fromUnixTime(1.5), d); },
         "00 00 00 00 00 00 05 DC"},
        {"no timestamp", [](auto& d) { P::appendTimestamp(std::nullopt, d); }, "00 00 00 00 00 00 00 00"},
        {"string abc", [](auto& d) { P::appendString("abc", d); }, "00 03 61 62 63"},
        {"string e acute", [](auto& d) { P::appendString("\xc3\xa9", d); }, "00 02 C3 A9"},
        {"empty string", [](auto& d) { P::appendString("", d); }, "00 00"},
        {"boolean", [](auto& d) { P::appendBoolean(true, d); }, "01"},
        {"byte -1", [](auto& d) { P::appendByte(-1, d); }, "FF"},
        {"tiny data",
         [](auto& d) {
             P::appendTinyData({1, 2, 3}, d);
         },
         "03 01 02 03"},
        {"empty tiny data", [](auto& d) { P::appendTinyData({}, d); }, "00"},
        {"short data",
         [](auto& d) {
             P::appendShortData({9, 8}, d);
         },
         "00 02 09 08"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Data data;
        c.write(data);
        EXPECT_EQ(hex(data), c.bytes);
    }
}

TEST(ProtocolDataTest, stringsAreCutAt255CodeUnitsWithTheirByteCount) {
    struct Case {
        const char* name;
        std::string text;
        size_t keptBytes;
    };
    const std::string euro = "\xe2\x82\xac";     // 3 bytes, 1 unit
    const std::string clef = "\xf0\x9d\x84\x9e"; // 4 bytes, 2 units
    // 300 units are cut to 255 of 3 bytes each, so 765 bytes stay and the prefix reads 02 FD.
    std::string euros;
    for (int i = 0; i < 300; ++i)
        euros += euro;
    // One unit plus 127 pairs is exactly 255, so the cut falls between two clefs and keeps 1 + 508
    // = 509 bytes.
    std::string clefs = "a";
    for (int i = 0; i < 200; ++i)
        clefs += clef;
    const Case cases[] = {
        {"255 kept", std::string(255, 'x'), 255},
        {"256 cut", std::string(256, 'x'), 255},
        {"bytes counted, not characters", euros, 255 * 3},
        // 1 + 127 pairs = 255 units; a pair is never split.
        {"no half pair", clefs, 1 + 127 * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Data data;
        P::appendString(c.text, data);
        // The extra 2 is the length prefix. Stopping here on a mismatch keeps the reads of data[0]
        // and data[1] inside the buffer.
        ASSERT_EQ(data.size(), 2 + c.keptBytes);
        EXPECT_EQ(size_t(data[0] << 8 | data[1]), c.keptBytes);
    }
}

// Thirty days are 2,592,000,000 ms, more than a signed 32-bit count can hold, so the last
// expectation widens to int64_t before it multiplies.
TEST(ProtocolDataTest, intervalsAreWholeMillisecondsAndZeroWithoutADate) {
    const platform::Date start(100.0);
    EXPECT_EQ(P::timeIntervalFrom(start, start.addingTimeInterval(2.0)), 2000);
    EXPECT_EQ(P::timeIntervalFrom(start.addingTimeInterval(2.0), start), -2000);
    // 1.9 ms gives 1: the fraction is dropped, not rounded.
    EXPECT_EQ(P::timeIntervalFrom(start, start.addingTimeInterval(0.0019)), 1);
    EXPECT_EQ(P::timeIntervalFrom(std::nullopt, start), 0);
    EXPECT_EQ(P::timeIntervalFrom(start, std::nullopt), 0);
    // Beyond 24.8 days the count goes on in 64 bits.
    EXPECT_EQ(P::timeIntervalFrom(start, start.addingTimeInterval(30.0 * 86400.0)),
              int64_t(30) * 86400 * 1000);
}

TEST(ProtocolDataTest, theChecksumIsTheStandardCrc32OfEverythingBefore) {
    // The CRC-32 check values: "123456789" -> CBF43926, "abc" -> 352441C2.
    platform::Data check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The sum is returned as well as appended; the cast compares it as an unsigned bit pattern.
    EXPECT_EQ(uint32_t(UsageSession::appendSessionsDataChecksum(check)), 0xCBF43926u);
    platform::Data abc{'a', 'b', 'c'};
    UsageSession::appendSessionsDataChecksum(abc);
    EXPECT_EQ(hex(abc), "61 62 63 35 24 41 C2");

    // The same value as zlib's, which the service checks against.
    platform::Data everyByte(256);
    for (size_t i = 0; i < everyByte.size(); ++i)
        everyByte[i] = uint8_t(255 - i);
    platform::Data longer(5000);
    for (size_t i = 0; i < longer.size(); ++i)
        longer[i] = uint8_t(i * 131 + i / 7);
    // The empty row matters too: its sum is 0, and four bytes are still appended.
    for (const platform::Data& bytes :
         {platform::Data{}, platform::Data{0}, platform::Data{0xFF, 0xFF, 0xFF, 0xFF}, everyByte, longer}) {
        SCOPED_TRACE(bytes.size());
        // Summing changes its argument, so it works on a copy and zlib reads the bytes without the
        // checksum.
        platform::Data summed = bytes;
        const uint32_t zlib = uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes.data(), uInt(bytes.size())));
        EXPECT_EQ(uint32_t(UsageSession::appendSessionsDataChecksum(summed)), zlib);
        EXPECT_EQ(summed.size(), bytes.size() + 4);
    }
}

TEST(ProtocolDataTest, theChecksumTableIsBuiltOnceForEveryThread) {
    // The vector has its full size before the threads start and each thread writes its own slot,
    // so no lock is needed; joining comes before reading.
    std::vector<const std::array<uint32_t, 256>*> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &UsageSession::generateChecksumTable(); });
    for (auto& thread : threads)
        thread.join();
    // Equal addresses, not merely equal contents, show that the threads share one table.
    for (const auto* table : seen)
        EXPECT_EQ(table, seen[0]);
    const std::array<uint32_t, 256>& table = *seen[0];
    // The reflected table of polynomial 0xEDB88320 (entry 128 is the polynomial itself).
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[128], 0xEDB88320u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
}

} // namespace
