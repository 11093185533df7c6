/*
 * Checks that escapeMarkup replaces the characters special to markup, and the apostrophe only when
 * the caller asks for it.
 */
#include "platform/foundation/MarkupEscape.h"

#include <gtest/gtest.h>

using platform::Apostrophe;
using platform::escapeMarkup;

TEST(MarkupEscapeTest, escapesMarkupCharactersAndApostropheOnlyWhenAsked) {
    struct Case {
        const char* text;
        Apostrophe apostrophe;
        const char* escaped;
    };
    // Rows three and four differ only in the apostrophe setting. The last row shows that bytes
    // beyond ASCII, line ends and tabs pass through unchanged.
    const Case cases[] = {
        {"", Apostrophe::Keep, ""},
        {"plain text", Apostrophe::Escape, "plain text"},
        {"a&b<c>d\"e'f", Apostrophe::Keep, "a&amp;b&lt;c&gt;d&quot;e'f"},
        {"a&b<c>d\"e'f", Apostrophe::Escape, "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
        // An entity already written is escaped again: the text is taken as text, not markup.
        {"&amp;", Apostrophe::Keep, "&amp;amp;"},
        {"\xc3\xa9\n\t", Apostrophe::Keep, "\xc3\xa9\n\t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeMarkup(c.text, c.apostrophe), c.escaped) << c.text;
}
