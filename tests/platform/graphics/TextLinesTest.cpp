#include "platform/graphics/TextLines.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoContext.h"
#include "platform/graphics/Font.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TextLinesTest, malformedUTF8BecomesReplacementCharacters) {
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"ascii", "Steps 1125", "Steps 1125"},
        {"valid two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8F\x83",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8F\x83"},
        {"lone continuation byte", "a\x80z", "a" + bad + "z"},
        {"cut short at the end", "a\xE2\x82", "a" + bad + bad},
        {"overlong slash", "\xC0\xAF", bad + bad},
        {"surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"past the last plane", "\xF4\x90\x80\x80", bad + bad + bad + bad},
        {"invalid lead byte", "\xFF", bad},
        {"NUL inside", std::string("a\0b", 3), "a" + bad + "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validUTF8(c.in), c.out) << c.name;
}

TEST(TextLinesTest, linesAreSplitAndMadeValid) {
    auto lines = splitLines("one\n\xFFtwo\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "\xEF\xBF\xBDtwo");
    EXPECT_EQ(lines[2], "");
}

// One bad byte once broke measuring (and drawing) for every text after it.
TEST(TextLinesTest, aMalformedTextLeavesMeasuringAndDrawingWorking) {
    const Font font = Font::systemFontOfSize(14);
    const Size before = font.measure("Distance");
    ASSERT_GT(before.width, 0);
    EXPECT_GT(font.measure("bad \xC3(").width, 0);
    EXPECT_EQ(font.measure("Distance").width, before.width);

    Bitmap bitmap({80, 20}, 1.0);
    CairoContext context(bitmap);
    context.setFillColor({0, 0, 0, 1});
    context.drawText("\xE2\x28\xA1", {0, 0, 80, 20}, font, TextAlignment::Left);
    context.drawText("Distance", {0, 0, 80, 20}, font, TextAlignment::Left);
    bool inked = false;
    for (int x = 0; x < bitmap.pixelWidth() && !inked; ++x)
        for (int y = 0; y < bitmap.pixelHeight() && !inked; ++y)
            inked = bitmap.pixel(x, y).alpha > 0;
    EXPECT_TRUE(inked);
}
