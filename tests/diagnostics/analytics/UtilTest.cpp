#include "diagnostics/analytics/UsageHTTPEater.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/ui/Application.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

class UsageUtilScreenTest : public ::testing::Test {
protected:
    void TearDown() override { platform::Application::shared().reset(); }
};

TEST_F(UsageUtilScreenTest, theStatusBarGivesTheCurrentOrientationAndScreen) {
    struct Case {
        int statusBar;
        const char* name;
        bool landscape;
        double width;
        double height;
    };
    const Case kCases[] = {
        {1, "portrait", false, 320, 480.1},
        {2, "portraitUpsideDown", false, 320, 480.1},
        {3, "landscapeRight", true, 480.1, 320},
        {4, "landscapeLeft", true, 480.1, 320},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        platform::Application::shared().setStatusBarOrientation(c.statusBar);
        EXPECT_EQ(UsageUtil::getCanvasOrientation(), c.name);
        EXPECT_EQ(UsageUtil::canvasInLandscape(), c.landscape);
        EXPECT_EQ(UsageUtil::canvasInPortraitUpsideDown(), c.statusBar == 2);
        const platform::Rect bounds = UsageUtil::screenBounds();
        EXPECT_EQ(bounds.origin.x, 0);
        EXPECT_EQ(bounds.origin.y, 0);
        EXPECT_DOUBLE_EQ(bounds.size.width, c.width);
        EXPECT_DOUBLE_EQ(bounds.size.height, c.height);
    }
}

TEST_F(UsageUtilScreenTest, aNamedOrientationIsComparedWithoutCaseAndOverridesTheStatusBar) {
    platform::Application::shared().setStatusBarOrientation(3); // landscape right
    struct Case {
        const char* name;
        bool right;
        bool left;
        bool upsideDown;
    };
    const Case kCases[] = {
        {"LANDSCAPERIGHT", true, false, false},
        {"landscapeleft", false, true, false},
        {"portraitUpsideDown", false, false, true},
        {"portrait", false, false, false},
        {"landscape", false, false, false}, // only the whole name counts
        {"", false, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UsageUtil::canvasInLandscapeRight(std::string(c.name)), c.right);
        EXPECT_EQ(UsageUtil::canvasInLandscapeLeft(std::string(c.name)), c.left);
        EXPECT_EQ(UsageUtil::canvasInPortraitUpsideDown(std::string(c.name)), c.upsideDown);
        EXPECT_EQ(UsageUtil::canvasInLandscape(std::string(c.name)), c.right || c.left);
        EXPECT_DOUBLE_EQ(UsageUtil::screenBounds(std::string(c.name)).size.width,
                         c.right || c.left ? 480.1 : 320);
    }
}

TEST(UsageUtilTest, onlySystemsAfterFiveZeroMarkFilesAsNotBackedUp) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zz-backup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    struct Case {
        const char* version;
        bool marked;
    };
    const Case kCases[] = {{"4.3", false}, {"5.0", false}, {"5.0.1", true}, {"6.1", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.version);
        const std::string path = pattern + "/file-" + c.version;
        std::ofstream(path) << "data";
        EXPECT_EQ(UsageUtil::addSkipBackupAttribute(path, UsageUtil::systemVersionAsInteger(c.version)),
                  c.marked);
        unsigned char value[4] = {};
        const ssize_t size = ::getxattr(path.c_str(), UsageUtil::kSkipBackupAttribute, value, sizeof value);
        if (c.marked) {
            ASSERT_EQ(size, 1);
            EXPECT_EQ(value[0], 1);
        } else {
            EXPECT_EQ(size, -1);
        }
    }
    EXPECT_FALSE(UsageUtil::addSkipBackupAttribute(pattern + "/missing", 60000));
    std::filesystem::remove_all(pattern);
}

TEST(UsageHTTPEaterTest, queryTextEncodesWhatWouldChangeTheQuery) {
    using Items = UsageHTTPEater::QueryItems;
    struct Case {
        const char* what;
        Items items;
        const char* expected;
    };
    const Case kCases[] = {
        {"empty", {}, ""},
        {"one pair", {{"a", "1"}}, "a=1"},
        {"order kept", {{"b", "2"}, {"a", "1"}}, "b=2&a=1"},
        {"separators in a value", {{"q", "x&y=z#f"}}, "q=x%26y%3Dz%23f"},
        {"separators in a key", {{"a&b", "1"}}, "a%26b=1"},
        {"space, plus, percent, UTF-8", {{"s", "1 +%\xC3\xA9"}}, "s=1%20%2B%25%C3%A9"},
        {"unreserved left alone", {{"k", "Az09-._~"}}, "k=Az09-._~"},
        {"empty value", {{"k", ""}}, "k="},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UsageHTTPEater::queryDictionaryToString(c.items), c.expected);
    }
}

TEST(UsageHTTPEaterTest, urlsAreBuiltFromTheirParts) {
    using Items = UsageHTTPEater::QueryItems;
    struct Case {
        const char* protocol;
        const char* host;
        int32_t port;
        const char* path;
        UsageHTTPEater::Query query;
        const char* expected;
    };
    const Case kCases[] = {
        {"", "h", 80, "p", {}, "http://h/p"},
        {"", "h", 8080, "p", {}, "http://h:8080/p"},
        {"", "h", 0, "p", {}, "http://h/p"},
        {"https", "h", 443, "", {}, "https://h:443"},
        {"http", "h", 0, "p", Items{{"a", "1"}, {"b", "x y"}}, "http://h/p?a=1&b=x%20y"},
        {"http", "h", 0, "p", std::string("raw=1&b"), "http://h/p?raw=1&b"},
        {"http", "h", 0, "p", Items{}, "http://h/p?"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(UsageHTTPEater::urlWithProtocol(c.protocol, c.host, c.port, c.path, c.query), c.expected);
    }
}

} // namespace
