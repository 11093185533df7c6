/*
 * Checks the cleaning that text goes through before it is measured or drawn. validUTF8 replaces
 * bytes that are not well-formed UTF-8, and splitLines also cuts the text at line breaks and
 * replaces noncharacters. The last test goes through Font and CairoContext to show that bad text
 * does not harm the text that follows it.
 */
#include "platform/graphics/TextLines.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoContext.h"
#include "platform/graphics/Font.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// U+FFFD, what every byte or character a text cannot carry becomes.
const std::string kReplacement = "\xEF\xBF\xBD";

struct TextCase {
    const char* name;
    std::string in;
    std::string out;
};

} // namespace

TEST(TextLinesTest, malformedUTF8BecomesReplacementCharacters) {
    // Each rejected byte gets its own replacement: a three-byte sequence missing its last byte
    // gives two, an encoded surrogate three. NUL is replaced as well, and its case passes a length
    // because a plain literal would end at the NUL.
    const TextCase cases[] = {
        {"ascii", "Steps 1125", "Steps 1125"},
        {"valid two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8F\x83",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8F\x83"},
        {"lone continuation byte", "a\x80z", "a" + kReplacement + "z"},
        {"cut short at the end", "a\xE2\x82", "a" + kReplacement + kReplacement},
        {"overlong slash", "\xC0\xAF", kReplacement + kReplacement},
        {"surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        {"past the last plane", "\xF4\x90\x80\x80",
         kReplacement + kReplacement + kReplacement + kReplacement},
        {"invalid lead byte", "\xFF", kReplacement},
        {"NUL inside", std::string("a\0b", 3), "a" + kReplacement + "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validUTF8(c.in), c.out) << c.name;
}

TEST(TextLinesTest, linesAreSplitAndMadeValid) {
    auto lines = splitLines("one\n\xFFtwo\n");
    // The line break at the end opens one more line, which is empty, so two breaks give three
    // lines.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "\xEF\xBF\xBDtwo");
    EXPECT_EQ(lines[2], "");
}

TEST(TextLinesTest, noncharactersInALineBecomeReplacementCharacters) {
    // These are well-formed UTF-8, so the replacement is per character: the three bytes of U+FDD0
    // become one U+FFFD. The last case holds U+FDCF and U+FDF0, just outside the range, and an
    // existing U+FFFD, which all stay.
    const TextCase cases[] = {
        {"U+FDD0 and U+FDEF", "a\xEF\xB7\x90\xEF\xB7\xAFz", "a" + kReplacement + kReplacement + "z"},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", kReplacement + kReplacement},
        {"U+3FFFF and U+10FFFE", "\xF0\xBF\xBF\xBF-\xF4\x8F\xBF\xBE", kReplacement + "-" + kReplacement},
        {"their neighbours stay", "\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xF0\x9F\x8F\x83",
         "\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xF0\x9F\x8F\x83"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitLines(c.in), std::vector<std::string>{c.out});
    }
}

// One bad byte, or one noncharacter, once broke measuring (and drawing) for every text after it.
TEST(TextLinesTest, aMalformedTextLeavesMeasuringAndDrawingWorking) {
    for (const std::string bad :
         {"bad \xC3(", "\xE2\x28\xA1", "\xF0\xBF\xBF\xBF", "\xEF\xB7\x90", "\xEF\xBF\xBE"}) {
        SCOPED_TRACE(bad);
        const Font font = Font::systemFontOfSize(14);
        // Measured before the bad text, so the same font can be held to exactly the same width
        // afterwards.
        const Size before = font.measure("Distance");
        ASSERT_GT(before.width, 0);
        EXPECT_GT(font.measure(bad).width, 0);
        EXPECT_EQ(font.measure("Distance").width, before.width);
        // A font made after the bad text must agree with the one that measured it.
        EXPECT_EQ(font.lineHeight(), Font::systemFontOfSize(14).lineHeight());
        EXPECT_GT(font.lineHeight(), 0);

        Bitmap bitmap({80, 20}, 1.0);
        CairoContext context(bitmap);
        context.setFillColor({0, 0, 0, 1});
        // Both texts go through one context on purpose. Cairo keeps the first error in a context
        // and ignores later drawing, so a bad text that caused one would leave the bitmap without
        // ink.
        context.drawText(bad, {0, 0, 80, 20}, font, TextAlignment::Left);
        context.drawText("Distance", {0, 0, 80, 20}, font, TextAlignment::Left);
        bool inked = false;
        for (int x = 0; x < bitmap.pixelWidth() && !inked; ++x)
            for (int y = 0; y < bitmap.pixelHeight() && !inked; ++y)
                inked = bitmap.pixel(x, y).alpha > 0;
        EXPECT_TRUE(inked);
    }
}
