/*
 * Builds a small resource folder on disk for each test and checks what a Bundle finds in it:
 * paths, localized strings and the information dictionary. Lookups that fail must give an empty
 * path, the key itself or a null pointer, and problems in the files must show up in the log, which
 * the tests capture. One test repoints the main bundle, which the whole process shares, and puts
 * it back. The last checks the application's real resources instead of made ones.
 */
#include "platform/foundation/Bundle.h"

#include "TemporaryHome.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <gtest/gtest.h>

using namespace platform;

class BundleTest : public TemporaryHome {
protected:
    // The base class goes first because the resource folder is placed under its m_root. The Bundle
    // is made last, once its files exist.
    void SetUp() override {
        TemporaryHome::SetUp();
        m_resources = m_root + "/resources";
        put("sounds/click.caf", "RIFF");
        put("tips.html", "<p>");
        put("FBDialog.bundle/images/close.png", "png");
        put("Localizable.strings", "\"meter__ START\" = \"Start\";\n"
                                   "\"meter__ Empty\" = \"\";\n"
                                   "\"meter__ Broken\" = \"x\"\n"
                                   "\"main__ Dismiss\" = \"Dismiss\";\n");
        put("Other.strings", "\"meter__ START\" = \"Go\";");
        put("Info.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>CFBundleIdentifier</key><string>com.example.test</string>"
                          "<key>CFBundleVersion</key><string>2.5</string></dict></plist>");
        m_bundle = std::make_unique<Bundle>(m_resources);
    }
    // Makes the parent folders first, so a test can name a nested file directly. Putting a file
    // that exists replaces it.
    void put(const std::string& relative, std::string_view text) {
        std::string path = appendingPathComponent(m_resources, relative);
        ASSERT_TRUE(FileManager::createDirectory(deletingLastPathComponent(path)));
        ASSERT_TRUE(writeFileAtomically(path, text));
    }
    std::string m_resources;
    std::unique_ptr<Bundle> m_bundle;
};

TEST_F(BundleTest, FindsResourcesByNameTypeAndFolder) {
    struct Case {
        const char* name;
        const char* type;
        const char* directory;
        std::string expected;
    };
    // A leading raz_resources.bundle stands for the bundle's own root, but only as a whole path
    // component: raz_resources.bundlex finds nothing. A file is found only in the folder asked
    // for, so click.caf without its sounds folder is missing.
    const Case cases[] = {
        {"click", "caf", "sounds", m_resources + "/sounds/click.caf"},
        {"click", "caf", "raz_resources.bundle/sounds", m_resources + "/sounds/click.caf"},
        {"tips", "html", "", m_resources + "/tips.html"},
        {"tips.html", "", "", m_resources + "/tips.html"},
        {"tips", "html", "raz_resources.bundle", m_resources + "/tips.html"},
        {"raz_resources", "bundle", "", m_resources},
        {"FBDialog", "bundle", "", m_resources + "/FBDialog.bundle"},
        {"close", "png", "FBDialog.bundle/images", m_resources + "/FBDialog.bundle/images/close.png"},
        {"missing", "caf", "sounds", ""},
        {"click", "wav", "sounds", ""},
        {"click", "caf", "", ""},
        {"", "caf", "sounds", ""},
        {"click", "caf", "raz_resources.bundlex/sounds", ""},
        // Names from data must not reach outside the bundle.
        {"../resources/tips", "html", "", ""},
        {"tips", "html", "/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + " " + c.name + "." + c.type);
        EXPECT_EQ(m_bundle->pathForResource(c.name, c.type, c.directory), c.expected);
    }
}

TEST_F(BundleTest, LocalizedStringsFallBackToTheKey) {
    // Capturing starts before the first lookup, so that whatever loading the tables reports is
    // caught.
    LogCapture capture;
    EXPECT_EQ(m_bundle->localizedStringForKey("meter__ START"), "Start");
    EXPECT_EQ(m_bundle->localizedStringForKey("meter__ START", "", "Other"), "Go");
    EXPECT_EQ(m_bundle->localizedStringForKey("meter__ Missing"), "meter__ Missing");
    EXPECT_EQ(m_bundle->localizedStringForKey("meter__ Missing", "Fallback"), "Fallback");
    // An empty translation counts as none, so the key is shown rather than a blank.
    EXPECT_EQ(m_bundle->localizedStringForKey("meter__ Empty"), "meter__ Empty");
    // The broken line is reported, and the entry after it still loads.
    EXPECT_EQ(m_bundle->localizedStringForKey("meter__ Broken"), "meter__ Broken");
    EXPECT_EQ(m_bundle->localizedStringForKey("main__ Dismiss"), "Dismiss");
    EXPECT_TRUE(capture.contains(m_resources + "/Localizable.strings:3: expected \";\""));
    // A table that does not exist is reported once and gives keys.
    EXPECT_EQ(m_bundle->localizedStringForKey("k", "", "Nowhere"), "k");
    EXPECT_EQ(m_bundle->localizedStringForKey("k", "", "Nowhere"), "k");
    size_t reports = 0;
    // Each comparison adds 0 or 1, so this counts the lines that name the table. Two lookups with
    // one report show that the failure is remembered.
    for (const auto& line : capture.lines())
        reports += line.find("Nowhere.strings") != std::string::npos;
    EXPECT_EQ(reports, 1u);
}

TEST_F(BundleTest, InfoDictionary) {
    EXPECT_EQ(m_bundle->bundleIdentifier(), "com.example.test");
    const Value* version = m_bundle->objectForInfoDictionaryKey("CFBundleVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(*version, Value("2.5"));
    // A missing key gives a null pointer, so callers must test the result before reading through
    // it.
    EXPECT_EQ(m_bundle->objectForInfoDictionaryKey("CFBundleShortVersionString"), nullptr);

    LogCapture capture;
    // With no folder at all the bundle still works: its dictionary and identifier are empty, and
    // the log says why.
    Bundle empty(m_root + "/nothing");
    EXPECT_TRUE(empty.infoDictionary().empty());
    EXPECT_EQ(empty.bundleIdentifier(), "");
    EXPECT_TRUE(capture.contains("No information dictionary"));

    // This plist is well formed but its root is an array. A new Bundle is made to read it, since
    // m_bundle has already answered from the earlier file.
    put("Info.plist", "<plist version=\"1.0\"><array/></plist>");
    Bundle notDictionary(m_resources);
    EXPECT_TRUE(notDictionary.infoDictionary().empty());
    EXPECT_TRUE(capture.contains("not a dictionary"));
}

TEST_F(BundleTest, MainBundleCanBeRepointed) {
    Bundle& before = Bundle::main();
    Bundle::setMainPath(m_resources);
    EXPECT_EQ(Bundle::main().bundlePath(), m_resources);
    EXPECT_EQ(Bundle::main().localizedStringForKey("meter__ START"), "Start");
    // Repointing gives a different object, so a reference kept from before does not follow the new
    // path.
    EXPECT_NE(&before, &Bundle::main());
    // The main bundle outlives this test, and its temporary folder would be the wrong place for
    // later ones to look. The checks above do not return on failure, so this line is still
    // reached.
    Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
}

// The application's own resources load cleanly.
TEST(RepositoryResourcesTest, InfoAndStringsTableLoad) {
    // Made before the Bundle, so that a complaint from any step of loading fails the final check.
    LogCapture capture;
    Bundle resources(ZZ_SOURCE_DIR "/resources");
    EXPECT_EQ(resources.bundleIdentifier(), "com.zirezudiz.app");
    const Value* version = resources.objectForInfoDictionaryKey("CFBundleVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(version->isString());
    EXPECT_EQ(resources.localizedStringForKey("zirezudiz__ Obese"), "Obese");
    EXPECT_EQ(resources.localizedStringForKey("zirezudiz__ no such text"), "zirezudiz__ no such text");
    // The streamed text is evaluated only when the check fails, so lines()[0] is never read from
    // an empty list.
    EXPECT_TRUE(capture.lines().empty()) << capture.lines()[0];
}
