/*
 * Exercises the ZIP helpers for DOS dates, CRC-32, external attributes, name normalising and
 * decoding, deflate and inflate, plus the bounds-checked byte cursor. The tests are mostly tables
 * of inputs with literal expected values, so a changed bit layout fails with the name of the row.
 * Date tests depend on the process time zone and set it through a scope object before any date is
 * built. The failure rows matter as much as the good ones, because they fix what a caller gets for
 * short, invalid or oversized input.
 */
#include "sharing/zip/ZPAdditions.h"

#include "ZipTestSupport.h"
#include "sharing/zip/ZPByteCursor.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using platform::Data;
using platform::Date;

namespace {

Date localDate(int year, int month, int day, int hour, int minute, int second) {
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // With -1, mktime works out for itself whether summer time applies; a fixed 0 would put the
    // New York row of 1 July an hour off.
    local.tm_isdst = -1;
    return Date::fromUnixTime(static_cast<double>(mktime(&local)));
}

} // namespace

// The high half packs year since 1980, month and day, the low half hour, minute and second divided
// by two. 0x4064 is 32, 3, 4, so 2012-03-04, and 0x28C4 is 5, 6, 4, so 05:06:08.
TEST(ZPAdditions, dosDateIsLocalTimeWithHalvedSeconds) {
    struct Case {
        const char* name;
        const char* zone;
        int year, month, day, hour, minute, second;
        uint32_t dos;
        int readBackSecond;
    };
    static constexpr Case cases[] = {
        {"example from the format notes", "Europe/Berlin", 2012, 3, 4, 5, 6, 8, 0x406428C4, 8},
        {"odd second loses its last second", "UTC", 2012, 3, 4, 13, 45, 59, 0x40646DBD, 58},
        {"summer time counts as local", "America/New_York", 2026, 7, 1, 12, 0, 0, 0x5CE16000, 0},
        {"first day of the field", "Asia/Tokyo", 1980, 1, 1, 0, 0, 0, 0x00210000, 0},
        {"last second of a year", "Australia/Sydney", 2025, 12, 31, 23, 59, 58, 0x5B9FBF7D, 58},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The zone has to be in place before localDate runs, since mktime reads it; the
        // conversions in both directions then use the same zone.
        ziptest::ZoneScope zone(c.zone);
        Date date = localDate(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(zp_dosDate(date), c.dos);
        Date back = zp_dateWithDosDate(c.dos);
        // For second 59 the field holds 29, which reads back as 58, so the expected difference is
        // 58 - 59 = -1. Even seconds give 0.
        EXPECT_EQ(back.timeIntervalSince(date), c.readBackSecond - c.second);
    }
}

TEST(ZPAdditions, datesOutsideTheDosFieldAreClampedToItsEnds) {
    ziptest::ZoneScope zone("UTC");
    EXPECT_EQ(zp_dosDate(localDate(1970, 1, 1, 0, 0, 0)), 0x00210000u);
    // The seven-bit year ends at 1980 + 127, so 2200 becomes 2107-12-31 23:59:58, the largest
    // valid date. NaN, which compares false with everything, must land on the lower end.
    EXPECT_EQ(zp_dosDate(localDate(2200, 1, 1, 0, 0, 0)), 0xFF9FBF7Du);
    EXPECT_EQ(zp_dosDate(Date(std::nan(""))), 0x00210000u);
}

TEST(ZPAdditions, crc32MatchesTheCheckValueAndChains) {
    // The CRC-32 check value of "123456789" (ISO 3309 / ITU-T V.42).
    std::string text = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(zp_crc32(bytes, text.size()), 0xCBF43926u);
    // The third argument is the finished CRC of the bytes before, so "1234" followed by "56789"
    // gives the same value as one call over all nine.
    EXPECT_EQ(zp_crc32(bytes + 4, 5, zp_crc32(bytes, 4)), 0xCBF43926u);
    EXPECT_EQ(zp_crc32(Data{}), 0u);
}

// The Unix mode sits in the upper 16 bits: S_IFREG | 0644 is 0x81A4, which gives 0x81A44000. The
// lower half is 0x4000 in each row, directories included.
TEST(ZPAdditions, externalAttributesCarryTypeAndPermissions) {
    struct Case {
        const char* name;
        mode_t mode;
        uint32_t attributes;
    };
    static constexpr Case cases[] = {
        {"regular file 0644", S_IFREG | 0644, 0x81A44000},
        {"directory 0755", S_IFDIR | 0755, 0x41ED4000},
        {"symbolic link 0777", S_IFLNK | 0777, 0xA1FF4000},
        {"executable 0700", S_IFREG | 0700, 0x81C04000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zp_externalFileAttributes(c.mode), c.attributes);
    }
}

TEST(ZPAdditions, namesArePrecomposedAndCountedInBytes) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Some literals are split because a hex escape takes in each hex digit that follows, so the b
    // after \xFF would become part of the escape. The first row shrinks from 10 bytes to 9, as e
    // plus a two-byte accent becomes one two-byte letter.
    const Case cases[] = {
        {"decomposed e acute",
         "caf"
         "e\xCC\x81"
         ".day",
         "caf\xC3\xA9.day"},
        {"already composed", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"ascii", "2026-03-01.day-archive", "2026-03-01.day-archive"},
        {"hangul jamo compose", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", "\xED\x95\x9C"},
        {"invalid bytes stay as they are",
         "a\xFF"
         "b",
         "a\xFF"
         "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zp_precomposed(c.input), c.expected);
        EXPECT_EQ(zp_precomposedUTF8Length(c.input), c.expected.size());
    }
}

TEST(ZPAdditions, invalidUtf8NamesGetQuestionMarks) {
    const uint8_t invalid[] = {'a', 0xFF, 'b', 0xC3};
    EXPECT_EQ(zp_decodeName(invalid, sizeof invalid), "a?b?");
    // C0 AF is an overlong spelling of a slash. Each of its bytes must turn into its own question
    // mark, so that no path separator comes out of the decoding.
    const uint8_t overlong[] = {0xC0, 0xAF, 'x'};
    EXPECT_EQ(zp_decodeName(overlong, sizeof overlong), "??x");
    const uint8_t valid[] = {0xC3, 0xA9};
    EXPECT_EQ(zp_decodeName(valid, sizeof valid), "\xC3\xA9");
}

TEST(ZPAdditions, stringOffsetByDecodesAndAlwaysMovesTheOffset) {
    const Data bytes = {'d', 0xC3, 0xAD, 'a', 0xFF, 'x'};
    struct Case {
        const char* name;
        size_t offset;
        size_t length;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"valid UTF-8", 0, 4,
         std::string("d\xC3\xAD"
                     "a")},
        {"not UTF-8: every byte of 0x80 or more is ?", 1, 5, std::string("??a?x")},
        {"no string for no bytes", 2, 0, std::nullopt},
        {"no string past the end", 4, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t offset = c.offset;
        EXPECT_EQ(zp_stringOffsetBy(bytes, offset, c.length), c.expected);
        EXPECT_EQ(offset, c.offset + c.length);
    }
}

TEST(ZPAdditions, deflateAndInflateRoundTripWithinTheLimit) {
    Data text;
    for (int i = 0; i < 5000; ++i)
        text.push_back(static_cast<uint8_t>("steps distance calories "[i % 24]));
    auto packed = zp_deflate(text);
    ASSERT_TRUE(packed.has_value());
    EXPECT_LT(packed->size(), text.size() / 10);
    auto unpacked = zp_inflate(packed->data(), packed->size(), text.size());
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(*unpacked, text);

    // The limit is a hard bound on the output: with 4999 allowed for 5000 bytes the result is
    // empty, not a shortened text.
    EXPECT_FALSE(zp_inflate(packed->data(), packed->size(), text.size() - 1).has_value()) << "limit exceeded";
    EXPECT_FALSE(zp_inflate(packed->data(), packed->size() - 1, text.size()).has_value())
        << "stream cut short";
    EXPECT_FALSE(zp_inflate(nullptr, 0, 100).has_value()) << "empty input";
}

TEST(ZPAdditions, resourceForkPathsStartWithMacosxFolder) {
    EXPECT_TRUE(zp_isResourceForkPath("__MACOSX"));
    EXPECT_TRUE(zp_isResourceForkPath("__MACOSX/._a.txt"));
    // Only the first path component counts, and it has to match in full.
    EXPECT_FALSE(zp_isResourceForkPath("a/__MACOSX/b"));
    EXPECT_FALSE(zp_isResourceForkPath("__MACOSXY/b"));
}

TEST(ZPByteCursor, readsLittleEndianAndFailsPastTheEnd) {
    const uint8_t bytes[] = {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0xFF};
    ZPByteCursor cursor(bytes, sizeof bytes);
    EXPECT_EQ(cursor.int32(), 0x04034B50u);
    EXPECT_EQ(cursor.int16(), 20u);
    EXPECT_TRUE(cursor.ok());
    // Six of the seven bytes are used up by now, so a two-byte read cannot be served. It returns
    // 0, which could also be real data, so ok() has to be asked.
    EXPECT_EQ(cursor.int16(), 0u) << "only one byte left";
    EXPECT_FALSE(cursor.ok());
    EXPECT_EQ(cursor.take(0), nullptr) << "a failed cursor stays failed";

    // The third argument is the starting offset. Adding SIZE_MAX to 2 would wrap round to 1 and
    // look in range, so the check must not rely on that sum.
    ZPByteCursor huge(bytes, sizeof bytes, 2);
    EXPECT_EQ(huge.take(SIZE_MAX), nullptr) << "a length that would wrap is refused";
    ZPByteCursor pastEnd(bytes, sizeof bytes, 100);
    EXPECT_FALSE(pastEnd.ok());
}
