// Outside checks: Python's plistlib and xmllint read what we write, and we read what plistlib writes.

#include "OutsideTool.h"
#include "ValuePrinting.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/PropertyList.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The same tree on both sides: Python's literal below and ours in ourTree().
constexpr const char* kPythonTree = R"(
import datetime, plistlib, sys
tree = {
    "flag": True, "off": False, "count": -42, "big": 2**63 - 1, "small": -2**63,
    "ratio": 0.1, "third": 1/3, "tiny": 5e-324,
    "text": "a <b> & \"c\"\r\nd", "unicode": "Gr\u00fc\u00dfe \U0001F600", "empty": "",
    "when": datetime.datetime(2012, 3, 5, 14, 30, 15),
    "bytes": bytes([0, 1, 2, 250, 255]), "many": list(range(0, 40000, 1000)),
    "nested": {"inner": [[], {}, "x"]},
}
)";

// Must stay equal to kPythonTree key by key: a value changed on one side only fails both plistlib
// tests.
Value ourTree() {
    Array many;
    // Forty entries are too many for the count inside a binary array marker, so the separate count
    // is exercised too.
    for (int i = 0; i < 40000; i += 1000)
        many.emplace_back(i);
    // Built key by key: a long initializer list of values trips a false GCC 12 warning.
    Dictionary tree;
    tree["flag"] = true;
    tree["off"] = false;
    tree["count"] = -42;
    tree["big"] = INT64_MAX;
    tree["small"] = INT64_MIN;
    tree["ratio"] = 0.1;
    tree["third"] = 1.0 / 3.0;
    // The smallest positive double, lost if either side prints too few digits or rounds to zero.
    tree["tiny"] = 5e-324;
    // XML parsers turn a plain CR LF into LF, so plistlib gets this text back intact only if our
    // writer escapes the CR.
    tree["text"] = "a <b> & \"c\"\r\nd";
    // The literal is split because a hex escape takes every hex digit after it, and the e would be
    // read as part of \x9F.
    tree["unicode"] = "Gr\xC3\xBC\xC3\x9F"
                      "e \xF0\x9F\x98\x80";
    tree["empty"] = "";
    // 2012-03-05 14:30:15 UTC, the same moment as the datetime in the Python tree, which carries
    // no time zone.
    tree["when"] = Date::fromUnixTime(1330957815.0);
    tree["bytes"] = Data{0, 1, 2, 250, 255};
    tree["many"] = many;
    tree["nested"] = Dictionary{{"inner", Array{Array{}, Dictionary{}, "x"}}};
    return tree;
}

// Gives each test a scratch directory and skips the test when there is no Python. The process id
// in the directory's name keeps test programs running at the same time apart. TearDown also runs
// after a skip, when m_dir is still empty and there is nothing to remove.
class PropertyListOutsideTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pythonPath())
            GTEST_SKIP() << "python3 is not installed";
        m_dir = fs::temp_directory_path() / ("zz-plist-outside-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const char* name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

} // namespace

TEST_F(PropertyListOutsideTest, plistlibReadsWhatWeWrite) {
    for (auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        SCOPED_TRACE(format == PropertyListFormat::Xml ? "xml" : "binary");
        ASSERT_TRUE(writePropertyListFile(path("ours.plist"), ourTree(), format));
        // The loop finds keys that are missing or differ and prints both values. Comparing the key
        // sets at the end catches extra keys that only our file has.
        auto result = runPython(std::string(kPythonTree) + R"(
with open(sys.argv[1], "rb") as f:
    got = plistlib.load(f)
for key in tree:
    if got.get(key) != tree[key]:
        print("mismatch", key, repr(got.get(key)), repr(tree[key]))
        sys.exit(1)
sys.exit(0 if set(got) == set(tree) else 1)
)",
                                {path("ours.plist")});
        EXPECT_EQ(result.status, 0) << result.output;
    }
}

TEST_F(PropertyListOutsideTest, weReadWhatPlistlibWrites) {
    auto result = runPython(std::string(kPythonTree) + R"(
with open(sys.argv[1], "wb") as f:
    plistlib.dump(tree, f, fmt=plistlib.FMT_XML)
with open(sys.argv[2], "wb") as f:
    plistlib.dump(tree, f, fmt=plistlib.FMT_BINARY)
)",
                            {path("py.xml"), path("py.bin")});
    // Stops here if Python failed, since the files read below might not exist.
    ASSERT_EQ(result.status, 0) << result.output;
    for (const char* name : {"py.xml", "py.bin"}) {
        SCOPED_TRACE(name);
        auto value = readPropertyListFile(path(name));
        ASSERT_TRUE(value) << value.error().message;
        // Built afresh for each file, so the line-break change made for XML does not reach the
        // binary comparison.
        Value expected = ourTree();
        // plistlib writes CR LF inside XML text as a bare LF.
        if (std::string_view(name) == "py.xml")
            expected.asDictionary()["text"] = "a <b> & \"c\"\nd";
        EXPECT_EQ(*value, expected);
    }
}

TEST_F(PropertyListOutsideTest, xmllintAcceptsOurXml) {
    if (!toolExists("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    ASSERT_TRUE(writePropertyListFile(path("ours.xml"), ourTree(), PropertyListFormat::Xml));
    // --nonet keeps xmllint from fetching the DTD named in the file, and --noout leaves only its
    // complaints as output. Without --valid it checks that the XML is well formed, not that it
    // follows the DTD.
    auto result = runCommand("xmllint --noout --nonet '" + path("ours.xml") + "'");
    EXPECT_EQ(result.status, 0) << result.output;
}
