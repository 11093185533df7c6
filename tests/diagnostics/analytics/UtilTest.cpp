/*
 * Checks the stateless and stateful helpers behind usage reporting: orientation and screen size,
 * version numbers, backup marking, failure logging, number parsing, and the text of queries and
 * URLs. Most tests walk a table of inputs with their expected results and name the current row in
 * a trace. Some helpers take no argument for what they depend on and read process-wide state
 * instead: the status bar orientation, two log switches and the current locale. A test sets that
 * state before the call and puts it back afterwards, so that tests do not depend on their order.
 */
#include "diagnostics/analytics/UsageHTTPEater.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

class UsageUtilScreenTest : public ::testing::Test {
protected:
    // GoogleTest runs this after every test of the fixture, failed ones included, so an
    // orientation set by one test does not reach the next.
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
        // All rows share the same assertion lines, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        // Must come before the calls below: without an argument they take the orientation from the
        // shared application.
        platform::Application::shared().setStatusBarOrientation(c.statusBar);
        EXPECT_EQ(UsageUtil::getCanvasOrientation(), c.name);
        EXPECT_EQ(UsageUtil::canvasInLandscape(), c.landscape);
        EXPECT_EQ(UsageUtil::canvasInPortraitUpsideDown(), c.statusBar == 2);
        const platform::Rect bounds = UsageUtil::screenBounds();
        EXPECT_EQ(bounds.origin.x, 0);
        EXPECT_EQ(bounds.origin.y, 0);
        // 480.1 has no exact binary form, so the sizes are compared within a few units in the last
        // place, while the zero origin above is compared exactly.
        EXPECT_DOUBLE_EQ(bounds.size.width, c.width);
        EXPECT_DOUBLE_EQ(bounds.size.height, c.height);
    }
}

TEST_F(UsageUtilScreenTest, aNamedOrientationIsComparedWithoutCaseAndOverridesTheStatusBar) {
    // Chosen so that a helper ignoring its argument would be caught: it would answer landscape
    // right for "portrait" too, where the table expects false.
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
        // Landscape is exactly the union of left and right. The bare word "landscape" therefore
        // gives false here, and below it gets the portrait width of 320.
        EXPECT_EQ(UsageUtil::canvasInLandscape(std::string(c.name)), c.right || c.left);
        EXPECT_DOUBLE_EQ(UsageUtil::screenBounds(std::string(c.name)).size.width,
                         c.right || c.left ? 480.1 : 320);
    }
}

TEST(UsageUtilTest, theSystemVersionIsEachPartTimesItsPlace) {
    struct Case {
        const char* version;
        int32_t number;
    };
    // The number is first * 10000 + second * 100 + third, so "4.3.1" gives 40000 + 300 + 1 =
    // 40301. Parts are added, not pasted as digits: "4.3.250" gives 40000 + 300 + 250 = 40550, and
    // " 5.+1.-1" gives 50000 + 100 - 1 = 50099. "214748.36.47" adds up to 2147483647, the largest
    // 32-bit value, so one more in the last part has to stop at the limit.
    constexpr Case kCases[] = {
        {"4.3.1", 40301},
        {"5.0", 50000},
        {"5.0.1", 50001},
        {"6.1.3.2", 60103}, // only the first three parts
        {"5", 50000},
        {"10.2", 100200},
        // A part of 100 or more is not cut to two digits: it carries into the part before.
        {"4.101", 50100},
        {"5.0.100", 50100},
        {"4.3.250", 40550},
        {"123", 1230000},
        // Each part is read as the integer it begins with.
        {"4.3b2", 40300},
        {" 5.+1.-1", 50099},
        {"5..1", 50001},
        {"5.1.", 50100},
        {"beta", 0},
        {"", 0},
        {"214748.36.47", INT32_MAX},
        // Past what 32 bits hold, the sum stops at the limit instead of overflowing.
        {"214748.36.48", INT32_MAX},
        {"999999.1", INT32_MAX},
        {"-999999", INT32_MIN},
        {"99999999999999.99999999999999.99999999999999", INT32_MAX},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(UsageUtil::systemVersionAsInteger(c.version), c.number);
    }
}

TEST(UsageUtilTest, theSystemVersionIsKeptOnceItIsNotZero) {
    // Zero stands for "nothing kept yet". The cache is handed in by the caller, so this test
    // starts from a fresh one whatever ran before.
    std::atomic<int32_t> cache{0};
    struct Step {
        const char* version;
        int32_t number;
    };
    // A version that gives 0 is read again at the next call; the first other one stays.
    constexpr Step kSteps[] = {{"", 0}, {"beta", 0}, {"5.0.1", 50001}, {"6.0", 50001}, {"", 50001}};
    // The order of the steps matters, since each one sees the cache the previous one left: "6.0"
    // still gives 50001 because "5.0.1" came first.
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.version);
        EXPECT_EQ(UsageUtil::cachedSystemVersion(cache, step.version), step.number);
        EXPECT_EQ(cache.load(), step.number);
    }
}

TEST(UsageUtilTest, onlySystemsAfterFiveZeroMarkFilesAsNotBackedUp) {
    // mkdtemp replaces the six X characters in place, so this must be a writable string; from then
    // on it holds the real folder path.
    std::string pattern = (std::filesystem::temp_directory_path() / "zz-backup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    struct Case {
        const char* version;
        bool marked;
    };
    // 5.0.100 is after 5.0 too: its last part counts whole.
    const Case kCases[] = {{"4.3", false}, {"5.0", false}, {"5.0.1", true}, {"5.0.100", true}, {"6.1", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.version);
        // Each version gets a file of its own, so an attribute set for one row cannot be found by
        // another.
        const std::string path = pattern + "/file-" + c.version;
        // The temporary stream closes at the end of this statement, so the file exists with its
        // content before it is marked.
        std::ofstream(path) << "data";
        // The limit is strict: "5.0" becomes 50000 and is refused, "5.0.1" becomes 50001 and is
        // marked.
        EXPECT_EQ(UsageUtil::addSkipBackupAttribute(path, UsageUtil::systemVersionAsInteger(c.version)),
                  c.marked);
        // Larger than the single byte expected, so that a value of two to four bytes shows up as a
        // wrong size.
        unsigned char value[4] = {};
        const ssize_t size = ::getxattr(path.c_str(), UsageUtil::kSkipBackupAttribute, value, sizeof value);
        if (c.marked) {
            ASSERT_EQ(size, 1);
            EXPECT_EQ(value[0], 1);
        } else {
            // getxattr answers -1 when the file has no such attribute, so an unmarked row must
            // leave nothing behind.
            EXPECT_EQ(size, -1);
        }
    }
    // A failure is told by the answer alone, even to the debug log.
    UsageUtil::setDebugLogEnabled(true);
    platform::LogCapture capture;
    // 60000 is above the limit, so the refusal comes from the missing file and not from the
    // version.
    EXPECT_FALSE(UsageUtil::addSkipBackupAttribute(pattern + "/missing", 60000));
    UsageUtil::setDebugLogEnabled(false);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{});
    std::filesystem::remove_all(pattern);
}

TEST(UsageUtilTest, caughtFailuresAreReportedInTheirOwnFormOnlyWithBothSwitchesOn) {
    const UsageException exception{"NSRangeException", "index 3 beyond bounds", {{"index", 3}}};
    const UsageError error{-1009, "NSURLErrorDomain", "offline", "no network", {}};
    struct Case {
        const char* what;
        // Kept as a callable because each report is made four times, once for each setting of the
        // switches.
        std::function<void()> report;
        std::vector<std::string> lines;
    };
    const std::string rule = "Usage: -----------------------------------------";
    const Case kCases[] = {
        {"an exception",
         [&] { UsageUtil::handleException(exception); },
         {"Usage: Caught Exception in Usage Analytics Code", rule,
          "Usage: Name:NSRangeException Reason:index 3 beyond bounds",
          "Usage: " + platform::Value(exception.userInfo).description()}},
        {"an error object",
         [&] { UsageUtil::handleException(error); },
         {"Usage: Caught Error in Usage Analytics Code", rule, "Usage: Code:-1009 Domain:NSURLErrorDomain",
          "Usage: " + platform::Value(platform::Dictionary{}).description()}},
        {"anything else",
         [] { UsageUtil::handleException(std::string("a stray object")); },
         {"Usage: Caught Error in Usage Analytics Code", "Usage: a stray object"}},
        {"a C++ exception caught by a catch-all",
         [] {
             try {
                 throw std::out_of_range("no such lap");
             } catch (...) {
                 // Inside a catch-all the type is unknown, so the exception travels as a pointer.
                 // The expected name std::out_of_range requires the helper to recover the type
                 // from it.
                 UsageUtil::handleException(std::current_exception());
             }
         },
         {"Usage: Caught Exception in Usage Analytics Code", rule,
          "Usage: Name:std::out_of_range Reason:no such lap",
          "Usage: " + platform::Value(platform::Dictionary{}).description()}},
        {"an error object thrown",
         [&] {
             try {
                 // Expects the same lines as the error passed directly: throwing it must not lose
                 // its code or domain.
                 throw error;
             } catch (...) {
                 UsageUtil::handleException(std::current_exception());
             }
         },
         {"Usage: Caught Error in Usage Analytics Code", rule, "Usage: Code:-1009 Domain:NSURLErrorDomain",
          "Usage: " + platform::Value(platform::Dictionary{}).description()}},
        {"a thrown number",
         [] {
             try {
                 // A thrown value that is neither an exception nor an error object is reported by
                 // its type, "int", and not by its value 42.
                 throw 42;
             } catch (...) {
                 UsageUtil::handleException(std::current_exception());
             }
         },
         {"Usage: Caught Error in Usage Analytics Code", "Usage: int"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Counts through both switches as two bits: bit 0 is the debug log, bit 1 the error
        // display. Rounds 0, 1 and 2 leave at least one off and expect silence; only round 3
        // expects the lines.
        for (int switches = 0; switches < 4; ++switches) {
            UsageUtil::setDebugLogEnabled(switches & 1);
            UsageUtil::setShowErrorInLogEnabled(switches & 2);
            // A new capture for each round, made before the report, so that lines of an earlier
            // round are not counted again.
            platform::LogCapture capture;
            c.report();
            EXPECT_EQ(capture.lines(), switches == 3 ? c.lines : std::vector<std::string>{}) << switches;
        }
    }
    // The last round left both switches on, and they outlive this test.
    UsageUtil::setDebugLogEnabled(false);
    UsageUtil::setShowErrorInLogEnabled(false);
}

TEST(UsageUtilTest, numbersAreReadAsTheLocaleWritesThem) {
    struct Case {
        const char* locale;
        const char* text;
        // Empty means the text is not a number, which keeps a rejected text apart from a real 0.
        std::optional<double> number;
    };
    // The whole text must be a number apart from blanks around it, so "12abc" is rejected, unlike
    // a version part, which is read up to its first stray character. In de_DE the point groups and
    // the comma starts the fraction: "1.234,5" is 1234.5, while "1,234.5" is rejected.
    const Case kCases[] = {
        {"en_US", "1,234.5", 1234.5},
        {"en_US", "-0.25", -0.25},
        {"en_US", " 42 ", 42.0},
        {"en_US", "+7", 7.0},
        {"en_US", "1.2.3", {}},
        {"en_US", "12abc", {}},
        {"en_US", "", {}},
        {"en_US", "-", {}},
        {"en_US", ",5", {}},
        {"de_DE", "1.234,5", 1234.5},
        {"de_DE", "1,234.5", {}},
        {"C", "3.75", 3.75},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        platform::Locale::setCurrent(platform::Locale(c.locale));
        // Exact comparison works because the expected numbers, such as 1234.5 and -0.25, are
        // exactly representable in binary.
        EXPECT_EQ(UsageUtil::convertStrToNum(c.text), c.number);
    }
    platform::Locale::resetCurrent();
}

TEST(UsageUtilTest, aSetTakesAnObjectOnceAndAViewLeavesItsParent) {
    platform::Array set;
    EXPECT_TRUE(UsageUtil::addToSet(set, platform::Value("lap")));
    // A separately built value with equal content counts as a duplicate, so the comparison is by
    // value; the answer tells whether anything was added.
    EXPECT_FALSE(UsageUtil::addToSet(set, platform::Value("lap")));
    EXPECT_TRUE(UsageUtil::addToSet(set, platform::Value(1)));
    EXPECT_EQ(set.size(), 2u);

    platform::View parent;
    platform::View* child = parent.addSubview(std::make_unique<platform::View>());
    // The parent gives up the child and the result takes it over, so the raw pointer stays usable
    // as long as the result lives.
    auto removed = UsageUtil::removeViewFromSuperview(child);
    EXPECT_EQ(removed.get(), child);
    EXPECT_TRUE(parent.subviews().empty());
    EXPECT_EQ(UsageUtil::removeViewFromSuperview(nullptr), nullptr);
}

TEST(UsageHTTPEaterTest, queryTextEncodesWhatWouldChangeTheQuery) {
    using Items = UsageHTTPEater::QueryItems;
    struct Case {
        const char* what;
        Items items;
        const char* expected;
    };
    // Text is encoded byte by byte: the two UTF-8 bytes C3 A9 become %C3%A9. A space becomes %20,
    // and a real plus becomes %2B so that it cannot be read as a space.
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
        // 0 and 80 are left out of the URL and other ports are written, even 443 with https.
        int32_t port;
        const char* path;
        // Takes three forms: nothing, a list of pairs that gets encoded, or ready text appended as
        // it stands. An empty list is not the same as nothing: it still adds the question mark.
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
