// Outside text as a terminal shows it: what would act on the terminal or hide from the reader is
// shown as \xNN, in messages and in log lines alike.

#include "platform/foundation/Printable.h"

#include "platform/foundation/Log.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

using platform::printable;

TEST(PrintableTest, invisibleAndReorderingCharactersAreShownAsBytes) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"zero-width space", "\xE2\x80\x8Bwait 1", "\\xe2\\x80\\x8bwait 1"},
        {"zero-width joiner",
         "a\xE2\x80\x8D"
         "b",
         "a\\xe2\\x80\\x8db"},
        {"right-to-left mark",
         "\xE2\x80\x8F"
         "tap",
         "\\xe2\\x80\\x8ftap"},
        {"right-to-left override", "x\xE2\x80\xAEgnp.exe", "x\\xe2\\x80\\xaegnp.exe"},
        {"left-to-right isolate", "\xE2\x81\xA6name\xE2\x81\xA9", "\\xe2\\x81\\xa6name\\xe2\\x81\\xa9"},
        {"line separator", "one\xE2\x80\xA8two", "one\\xe2\\x80\\xa8two"},
        {"paragraph separator", "one\xE2\x80\xA9two", "one\\xe2\\x80\\xa9two"},
        {"word joiner",
         "a\xE2\x81\xA0"
         "b",
         "a\\xe2\\x81\\xa0b"},
        {"Arabic letter mark",
         "\xD8\x9C"
         "a",
         "\\xd8\\x9ca"},
        {"escape sequence", "a\x1b[2J", "a\\x1b[2J"},
        // Visible neighbours of those ranges stay as they are.
        {"en dash, ellipsis and per mille",
         "1\xE2\x80\x93"
         "2\xE2\x80\xA6\xE2\x80\xB0",
         "1\xE2\x80\x93"
         "2\xE2\x80\xA6\xE2\x80\xB0"},
        {"Arabic comma and a line break", "\xD8\x8C\n", "\xD8\x8C\n"},
        {"letters", "Ljubljana \xC5\xBEivi", "Ljubljana \xC5\xBEivi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printable(c.text), c.shown);
    }
}

// A log line naming an outside file cannot clear the terminal or hide its words.
TEST(PrintableTest, logLinesAreShownAsMessagesAre) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    platform::logTo(file);
    platform::log("Playing /music/a\x1b[2J\xE2\x80\xAE.wav");
    platform::logTo(nullptr);
    std::rewind(file);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    std::fclose(file);
    EXPECT_EQ(std::string(line), "Playing /music/a\\x1b[2J\\xe2\\x80\\xae.wav\n");
}

} // namespace
