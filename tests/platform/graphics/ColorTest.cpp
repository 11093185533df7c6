/*
 * Checks that colours survive the trip through hex text, that malformed text gives no colour, and
 * that channels outside 0 to 1 are clamped.
 */
#include "platform/graphics/Color.h"

#include <gtest/gtest.h>

using platform::Color;

TEST(ColorTest, hexRoundTripsAndRejectsMalformedText) {
    struct Case {
        const char* name;
        const char* text;
        bool valid;
    };
    constexpr Case cases[] = {
        {"opaque", "#0c9ff9", true},  {"translucent", "#ffffff4d", true}, {"upper case", "#0C9FF9", true},
        {"no hash", "0c9ff9", false}, {"short", "#fff", false},           {"bad digit", "#0g9ff9", false},
        {"empty", "", false},         {"too long", "#0c9ff9ff0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto color = Color::fromHex(c.text);
        ASSERT_EQ(color.has_value(), c.valid);
        if (!c.valid)
            continue;
        // hex() writes lower case, so upper case input is lowered before comparing. The digit
        // count must match too: six for an opaque colour, eight for a translucent one.
        std::string lower = c.text;
        for (auto& ch : lower)
            ch = static_cast<char>(std::tolower(ch));
        EXPECT_EQ(color->hex(), lower);
    }
}

TEST(ColorTest, hexClampsOutOfRangeChannels) {
    // 1.5 clamps to ff, -0.2 to 00, and 12/255 is 0c. Alpha 1 is left out.
    EXPECT_EQ((Color{1.5, -0.2, 12.0 / 255.0, 1.0}).hex(), "#ff000c");
    EXPECT_EQ(Color::clearColor().hex(), "#00000000");
}
