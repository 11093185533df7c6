/*
 * Fixes how sixteen bytes become UUID text and checks a thousand generated ones for form and
 * repeats.
 */
#include "platform/foundation/Uuid.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

using namespace platform;

TEST(UuidTest, TextFormIsUpperCaseGroups) {
    std::array<uint8_t, 16> bytes = {0xE6, 0x21, 0xE1, 0xF8, 0xC3, 0x6C, 0x49, 0x5A,
                                     0x93, 0xFC, 0x0C, 0x24, 0x7A, 0x3E, 0x6E, 0x5F};
    EXPECT_EQ(Uuid::toString(bytes), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(UuidTest, NewUuidsAreVersionFourAndDistinct) {
    // The 4 that opens the third group is the version, and 8, 9, A or B opening the fourth is the
    // variant, whose top two bits are 10.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string uuid = Uuid::newUuidString();
        ASSERT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}
