/*
 * Exercises UserDefaults against real property list files in a temporary home. Values set in
 * memory reach the disk through synchronize, which the tests confirm with a second object on the
 * same path or by reading the file directly. Lookups fall back from set values to registered ones,
 * and the typed getters convert between kinds. Damaged files and failed writes must be logged
 * without losing data.
 */
#include "platform/foundation/UserDefaults.h"

#include "TemporaryHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

using namespace platform;

// Adds a known bundle and preferences path to the temporary home. The base SetUp has to run first,
// since both paths depend on the root it creates.
class UserDefaultsTest : public TemporaryHome {
protected:
    void SetUp() override {
        TemporaryHome::SetUp();
        // A folder that does not exist, so there is no Info.plist to name the defaults file and
        // the fallback name in the next line applies.
        Bundle::setMainPath(m_root + "/no-resources");
        m_path = appendingPathComponent(Home::preferences(), "zirezudiz.plist");
    }
    void TearDown() override {
        // The main bundle path and the current locale are shared by the whole program, so they are
        // put back for the tests that follow.
        Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        Locale::resetCurrent();
        TemporaryHome::TearDown();
    }
    std::string m_path;
};

TEST_F(UserDefaultsTest, StandardFileIsNamedAfterTheBundle) {
    LogCapture capture; // the bundle without Info.plist says so
    EXPECT_EQ(UserDefaults::standard().path(), m_path);
    Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    // The same call now gives another path, so the standard object follows the main bundle as it
    // is at the time of the call.
    EXPECT_EQ(UserDefaults::standard().path(),
              appendingPathComponent(Home::preferences(), "com.zirezudiz.app.plist"));
}

TEST_F(UserDefaultsTest, ValuesSurviveSynchronize) {
    UserDefaults defaults(m_path);
    defaults.setString("RTAdvertServiceUserIdKey", "u-17");
    defaults.setInteger("adnet_stats_x", 12);
    defaults.setDouble("ratio", 0.25);
    defaults.setBool("AlwaysSendCrashReports", true);
    defaults.setData("blob", Data{1, 2, 3});
    defaults.setObject("OAUTH_P_x_ATTRIBUTES", Dictionary{{"a", "b"}});
    defaults.setString("gone", "soon");
    defaults.removeObjectForKey("gone");
    ASSERT_TRUE(defaults.synchronize());

    // A second object has nothing in memory from the first, so what it returns has come from the
    // file.
    UserDefaults reread(m_path);
    EXPECT_EQ(reread.stringForKey("RTAdvertServiceUserIdKey"), "u-17");
    EXPECT_EQ(reread.integerForKey("adnet_stats_x"), 12);
    EXPECT_EQ(reread.doubleForKey("ratio"), 0.25);
    EXPECT_TRUE(reread.boolForKey("AlwaysSendCrashReports"));
    EXPECT_EQ(reread.dataForKey("blob"), (Data{1, 2, 3}));
    EXPECT_EQ(reread.objectForKey("OAUTH_P_x_ATTRIBUTES"), Value(Dictionary{{"a", "b"}}));
    EXPECT_EQ(reread.objectForKey("gone"), std::nullopt);
    // The file is a property list any tool can read.
    auto file = readPropertyListFile(m_path);
    ASSERT_TRUE(file);
    // Seven keys were set and one was removed again before the write, which leaves six.
    EXPECT_EQ(file->asDictionary().size(), 6u);
}

TEST_F(UserDefaultsTest, TypedGettersReadLikeThePlatform) {
    UserDefaults defaults(m_path);
    // No file exists, so the getters below convert registered values, which take the same route as
    // stored ones.
    defaults.registerDefaults({{"no", "NO"},
                               {"yes", "YES"},
                               {"true", "true"},
                               {"twelve", "12"},
                               {"text", "abc"},
                               {"real", 3.7},
                               {"flag", true},
                               {"date", Date(5.0)}});
    struct Case {
        const char* key;
        bool asBool;
        int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    // Text is read as a number where it starts with one, so "12" gives 12 and "abc" gives 0. 3.7
    // is cut to 3, not rounded to 4. "YES" is true as a flag but 0 as a number. A date converts to
    // none of these kinds and reads just like a missing key.
    const Case cases[] = {
        {"no", false, 0, 0.0, "NO"},
        {"yes", true, 0, 0.0, "YES"},
        {"true", true, 0, 0.0, "true"},
        {"twelve", true, 12, 12.0, "12"},
        {"text", false, 0, 0.0, "abc"},
        {"real", true, 3, 3.7, "3.7"},
        {"flag", true, 1, 1.0, "1"},
        {"date", false, 0, 0.0, std::nullopt},
        {"missing", false, 0, 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(defaults.boolForKey(c.key), c.asBool);
        EXPECT_EQ(defaults.integerForKey(c.key), c.asInteger);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(c.key), c.asDouble);
        EXPECT_EQ(defaults.stringForKey(c.key), c.asString);
    }
    // The data getter does not convert: text is present under this key but is not handed out as
    // bytes.
    EXPECT_EQ(defaults.dataForKey("text"), std::nullopt);
}

TEST_F(UserDefaultsTest, RegisteredValuesAreFallbacksThatAreNeverWritten) {
    UserDefaults defaults(m_path);
    defaults.registerDefaults({{"AlwaysSendCrashReports", "NO"}, {"ZPLogToFile", false}});
    EXPECT_FALSE(defaults.boolForKey("AlwaysSendCrashReports"));
    defaults.setBool("AlwaysSendCrashReports", true);
    EXPECT_TRUE(defaults.boolForKey("AlwaysSendCrashReports"));
    ASSERT_TRUE(defaults.synchronize());
    auto file = readPropertyListFile(m_path);
    ASSERT_TRUE(file);
    // Only the value that was set is in the file; ZPLogToFile, which was merely registered, is
    // absent.
    EXPECT_EQ(*file, Value(Dictionary{{"AlwaysSendCrashReports", true}}));
    defaults.removeObjectForKey("AlwaysSendCrashReports");
    // Removing the set value uncovers the registered "NO" again, so the answer goes back to false
    // without another registration.
    EXPECT_FALSE(defaults.boolForKey("AlwaysSendCrashReports"));
}

TEST_F(UserDefaultsTest, PreferredLanguagesAnswerUntilSet) {
    // Set before the defaults are created. Only the language part of de_DE appears in the answer,
    // and TearDown resets the locale.
    Locale::setCurrent(Locale("de_DE"));
    UserDefaults defaults(m_path);
    EXPECT_EQ(defaults.objectForKey("AppleLanguages"), Value(Array{"de"}));
    defaults.setObject("AppleLanguages", Array{"ru", "en"});
    EXPECT_EQ(defaults.objectForKey("AppleLanguages"), Value(Array{"ru", "en"}));
}

TEST_F(UserDefaultsTest, SynchronizeWritesOnlyChanges) {
    UserDefaults defaults(m_path);
    EXPECT_EQ(defaults.objectForKey("anything"), std::nullopt);
    // Having nothing to write counts as success, and no empty file is left behind.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_FALSE(FileManager::fileExists(m_path));
}

// A damaged file is kept beside the new one, not silently replaced.
TEST_F(UserDefaultsTest, DamagedFileIsMovedAsideAndLogged) {
    // The first text has the header of a binary property list but no usable body. The second is
    // well formed, but its root is an array where a dictionary is needed.
    for (std::string_view damage :
         {std::string_view("bplist00 truncated"), std::string_view("<plist><array/></plist>")}) {
        SCOPED_TRACE(damage);
        ASSERT_TRUE(writeFileAtomically(m_path, damage));
        // Capturing starts before the object is created, so the messages are caught whether the
        // file is read at once or on first use.
        LogCapture capture;
        UserDefaults defaults(m_path);
        EXPECT_EQ(defaults.objectForKey("k"), std::nullopt);
        EXPECT_TRUE(capture.contains("damaged"));
        EXPECT_TRUE(capture.contains("aside"));
        auto aside = readFile(m_path + ".corrupt");
        ASSERT_TRUE(aside);
        EXPECT_EQ(std::string(aside->begin(), aside->end()), damage);
        defaults.setString("k", "v");
        ASSERT_TRUE(defaults.synchronize());
        // The object that met the damage can still save, and a fresh one reads the new file at the
        // original path.
        EXPECT_EQ(UserDefaults(m_path).stringForKey("k"), "v");
        // Removed so that the next pass cannot mistake this copy for its own.
        ASSERT_TRUE(FileManager::removeItem(m_path + ".corrupt"));
    }
}

TEST_F(UserDefaultsTest, FailedWriteIsReportedAndKeepsTheChange) {
    // An ordinary file stands where the defaults' parent folder would have to be, so the write is
    // bound to fail.
    std::string blocked = appendingPathComponent(Home::tmp(), "file");
    ASSERT_TRUE(writeFileAtomically(blocked, std::string_view("x")));
    UserDefaults defaults(appendingPathComponent(blocked, "defaults.plist"));
    defaults.setInteger("n", 1);
    LogCapture capture;
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_FALSE(capture.lines().empty());
    // The value is still held in memory after the failed write.
    EXPECT_EQ(defaults.integerForKey("n"), 1);
}
