/*
 * Checks the text httpStatusText gives for a table of codes, each compared on its own. Eight
 * common failures have their own wording, and the rest share one by range. The rows sit on both
 * sides of the range edges, as with 199 and 200 or 299 and 300, and the ends stay open: 600 still
 * reads as a server error, and 0 and -1 as informational.
 */
#include "platform/net/HTTPStatusText.h"

#include <gtest/gtest.h>

namespace {

TEST(HTTPStatusText, commonFailuresByNameAndOtherCodesByTheirClass) {
    struct Case {
        long status;
        const char* text;
    } cases[] = {
        {400, "bad request"},
        {401, "unauthorized"},
        {403, "forbidden"},
        {404, "not found"},
        {500, "internal server error"},
        {502, "bad gateway"},
        {503, "service unavailable"},
        {504, "gateway timed out"},
        // Codes a client may name itself fall back on their class.
        {408, "client error"},
        {429, "client error"},
        {499, "client error"},
        {501, "server error"},
        {599, "server error"},
        {600, "server error"},
        {300, "redirected"},
        {304, "redirected"},
        {399, "redirected"},
        {200, "success"},
        {299, "success"},
        {199, "informational"},
        {100, "informational"},
        {0, "informational"},
        {-1, "informational"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(platform::httpStatusText(c.status), c.text);
    }
}

} // namespace
