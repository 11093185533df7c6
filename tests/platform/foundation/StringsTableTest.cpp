/*
 * Runs strings-table text through parseStringsTable and compares the resulting map, while a
 * LogCapture collects what the parser reports. Well-formed text must log nothing. A broken entry
 * is logged with its file and line while its neighbours still load, and text that breaks off
 * inside a string or comment keeps only what came before.
 */
#include "platform/foundation/StringsTable.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(StringsTableTest, ReadsEntriesCommentsAndEscapes) {
    struct Case {
        const char* name;
        std::string_view text;
        StringsTable expected;
    };
    // Two escaped surrogates join into one character, while a high one without its partner becomes
    // U+FFFD, the bytes EF BF BD, and the text after it is kept. A key without a value stands for
    // itself.
    const Case cases[] = {
        {"plain", R"("meter__ START" = "Start";)", {{"meter__ START", "Start"}}},
        {"comments and blank lines",
         "/* Meter\n   screen */\n\n// the start button\n\"a\" = \"A\"; // trailing\n\"b\"=\"B\";",
         {{"a", "A"}, {"b", "B"}}},
        {"escapes",
         R"("meter__ Slide back\nfor new lap" = "Slide back\nfor \"new\" lap\\\t.";)",
         {{"meter__ Slide back\nfor new lap", "Slide back\nfor \"new\" lap\\\t."}}},
        {"unicode escapes", R"("k" = "\U00e9t\U00E9 \ud83d\ude00";)", {{"k", "été 😀"}}},
        {"lone surrogate", R"("k" = "\UD83D!";)", {{"k", "\xEF\xBF\xBD!"}}},
        {"utf-8 as is", "\"Zürich\" = \"Цюрих\";", {{"Zürich", "Цюрих"}}},
        {"unquoted words and key alone",
         "plain_key = plain.value; \"alone\";",
         {{"plain_key", "plain.value"}, {"alone", "alone"}}},
        {"later duplicate wins", R"("k" = "1"; "k" = "2";)", {{"k", "2"}}},
        {"empty value kept", R"("k" = "";)", {{"k", ""}}},
        {"byte-order mark", "\xEF\xBB\xBF\"k\" = \"v\";", {{"k", "v"}}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps one case's messages from counting against the next.
        LogCapture capture;
        EXPECT_EQ(parseStringsTable(c.text, "t.strings"), c.expected);
        EXPECT_TRUE(capture.lines().empty());
    }
}

TEST(StringsTableTest, ReadsUtf16WithEitherByteOrder) {
    const std::u16string text = u"\"k\" = \"é😀\";";
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        // The emoji takes two UTF-16 units, so the loop also covers a surrogate pair split into
        // bytes.
        for (char16_t unit : text) {
            char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            // For é, U+00E9, this adds 00 E9 or E9 00. The strings are built from character lists,
            // which keep the zero bytes that a C string would end at.
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        EXPECT_EQ(parseStringsTable(bytes, "t.strings"), (StringsTable{{"k", "é😀"}}));
    }
}

// A broken entry costs that line only; the log names the file and the line.
TEST(StringsTableTest, BadLinesAreLoggedAndSkipped) {
    struct Case {
        const char* name;
        std::string_view text;
        const char* logged;
    };
    const Case cases[] = {
        {"missing semicolon", "\"a\" = \"A\";\n\"b\" = \"B\"\n\"c\" = \"C\";", "t.strings:2: expected \";\""},
        {"missing equals", "\"a\" = \"A\";\n\"b\" \"B\";\n\"c\" = \"C\";", "t.strings:2: expected \"=\""},
        // A string may hold line breaks, so this one only ends at the next quote.
        {"unclosed quote", "\"a\" = \"A\";\n\"b\" = \"B;\n\"c\" = \"C\";", "t.strings:2: expected \";\""},
        {"bad unicode escape", "\"a\" = \"A\";\n\"b\" = \"\\U12\";\n\"c\" = \"C\";",
         "t.strings:2: expected four"},
        {"stray character", "\"a\" = \"A\";\n= \"B\";\n\"c\" = \"C\";",
         "t.strings:2: expected a quoted string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        StringsTable table = parseStringsTable(c.text, "t.strings");
        EXPECT_EQ(table.count("a"), 1u);
        EXPECT_EQ(table.count("b"), 0u);
        // Checked before the lookup below, because operator[] would add an empty entry for a
        // missing key.
        ASSERT_EQ(table.count("c"), 1u);
        EXPECT_EQ(table["c"], "C");
        EXPECT_TRUE(capture.contains(c.logged)) << (capture.lines().empty() ? "" : capture.lines()[0]);
    }
}

TEST(StringsTableTest, UnterminatedTextEndsTheFile) {
    LogCapture capture;
    // The last string runs to the end of the text, so there is no later line to resume from.
    EXPECT_EQ(parseStringsTable("\"a\" = \"A\";\n\"b\" = \"B", "t.strings"), (StringsTable{{"a", "A"}}));
    EXPECT_TRUE(capture.contains("t.strings:2: unterminated string"));
    // Cleared so that the second check sees only the messages of the open comment.
    capture.clear();
    EXPECT_EQ(parseStringsTable("\"a\" = \"A\";\n/* open\n\"b\" = \"B\";", "t.strings"),
              (StringsTable{{"a", "A"}}));
    EXPECT_TRUE(capture.contains("t.strings:2: unterminated comment"));
}
