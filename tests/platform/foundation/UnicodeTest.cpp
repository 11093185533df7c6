/*
 * Checks that precomposedString joins base and combining characters into single ones and returns
 * other text, even invalid UTF-8, byte for byte.
 */
#include "platform/foundation/Unicode.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Unicode, PrecomposedStringJoinsAccentsAndLeavesTheRest) {
    // An e followed by U+0301 becomes U+00E9: three bytes, 65 CC 81, turn into two, C3 A9.
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"ascii", "2026-01-01.day-archive", "2026-01-01.day-archive"},
        {"decomposed e acute", "cafe\xcc\x81", "caf\xc3\xa9"},
        {"already composed", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"hangul jamo", "\xe1\x84\x80\xe1\x85\xa1", "\xea\xb0\x80"},
        {"invalid utf-8 unchanged", "bad\xff", "bad\xff"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(precomposedString(c.input), c.expected);
    }
}
