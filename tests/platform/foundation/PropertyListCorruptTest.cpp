/*
 * Feeds damaged property lists to the parser and checks that each is refused with a logged error,
 * not a crash, a hang or a wrong value. The case builders return a name, the bytes and a piece of
 * the expected message, and expectAllRejected runs them all. Binary cases are either cut from a
 * file our writer made or laid out object by object with the builder. Two further tests mark the
 * limits: heavy but legal sharing must still be read, and a valid file cut short must be refused.
 */
#include "BinaryPlistBuilder.h"
#include "ValuePrinting.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::BinaryPlistLayout;
using testing_support::buildBinaryPlist;

namespace {

// An empty fragment is found in any message, so such a case only requires that there is some error
// text.
struct CorruptCase {
    std::string name;
    Data bytes;
    std::string fragment; // expected in the error message
};

Data bytesOf(std::string_view s) {
    return Data(s.begin(), s.end());
}

Data validBinary() {
    Value value =
        Dictionary{{"name", "x"}, {"list", Array{1, 2.5, Date(3.0), Data{1, 2}}}, {"u", "\xC3\xA9"}};
    return serializePropertyList(value, PropertyListFormat::Binary).value();
}

// N arrays where array i holds array i+1 twice: a tiny file that expands to 2^N values.
Data doublingArrays(int n) {
    // References are written as single bytes, so n must stay at 255 or below. The last array
    // points at the integer 1 added after the loop.
    BinaryPlistLayout layout;
    for (int i = 0; i < n; ++i)
        layout.objects.push_back({0xA2, uint8_t(i + 1), uint8_t(i + 1)});
    layout.objects.push_back({0x10, 0x01});
    return buildBinaryPlist(layout);
}

std::vector<CorruptCase> binaryCases() {
    const Data valid = validBinary();
    std::vector<CorruptCase> cases;
    // The trailer is the last 32 bytes. Cutting 33 removes it and the end of the offset table,
    // cutting 1 leaves it a byte short, and a length of 8 keeps only the header.
    for (size_t cut : {size_t(0), size_t(5), size_t(8), size_t(20), valid.size() - 33, valid.size() - 1}) {
        Data truncated(valid.begin(), valid.begin() + static_cast<long>(cut));
        cases.push_back({"truncated at " + std::to_string(cut), truncated, ""});
    }
    Data wrongMagic = valid;
    // Byte 6 is the first digit after "bplist", so the header now reads bplist10.
    wrongMagic[6] = '1';
    cases.push_back({"wrong version", wrongMagic, "bplist00"});
    const auto layout = [](std::vector<Data> objects) {
        BinaryPlistLayout l;
        l.objects = std::move(objects);
        return l;
    };
    BinaryPlistLayout l = layout({{0x10, 0x05}});
    l.tableOffsetOverride = 1 << 20;
    cases.push_back({"offset table past the end", buildBinaryPlist(l), "offset table"});
    l = layout({{0x10, 0x05}});
    // The count of 2^60 comes straight from the file, so it has to be checked against the file's
    // size before anything is sized by it.
    l.objectCountOverride = uint64_t(1) << 60;
    cases.push_back({"huge object count", buildBinaryPlist(l), "offset table"});
    l = layout({{0x10, 0x05}});
    // The only object has index 0, which makes 1 the first index out of range.
    l.top = 1;
    cases.push_back({"top object out of range", buildBinaryPlist(l), "top object"});
    l = layout({{0x10, 0x05}});
    l.offsetSize = 0;
    cases.push_back({"zero offset size", buildBinaryPlist(l), "integer sizes"});
    Data badOffset = buildBinaryPlist(layout({{0xA1, 0x01}, {0x10, 0x05}}));
    // The byte just before the 32-byte trailer is the last entry of the offset table.
    badOffset[badOffset.size() - 32 - 1] = 0xF0; // second object's offset points into the table
    cases.push_back({"object offset past the objects", badOffset, "offset"});
    cases.push_back({"reference out of range", buildBinaryPlist(layout({{0xA2, 0x00 + 1, 0x07}, {0x09}})),
                     "reference 7 out of range"});
    // Object 0 is an array whose single reference is 0, its own index.
    cases.push_back({"array holding itself", buildBinaryPlist(layout({{0xA1, 0x00}})), "contains itself"});
    // Each dictionary lists its key reference first: object 0 has key 2 and value 1, object 1 has
    // key 2 and value 0, so the values lead from 0 to 1 and back to 0.
    cases.push_back({"cycle through two dictionaries",
                     buildBinaryPlist(layout({{0xD1, 0x02, 0x01}, {0xD1, 0x02, 0x00}, {0x51, 'k'}})),
                     "contains itself"});
    // A low half of F in the marker means the count follows as an integer, here eight bytes
    // holding 2^62.
    cases.push_back({"huge array count", buildBinaryPlist(layout({{0xAF, 0x13, 0x40, 0, 0, 0, 0, 0, 0, 0}})),
                     "past the object area"});
    cases.push_back({"huge data count", buildBinaryPlist(layout({{0x4F, 0x13, 0x7F, 0, 0, 0, 0, 0, 0, 0}})),
                     "truncated data"});
    // UTF-16 takes two bytes a unit, and twice this count no longer fits a signed 64-bit number,
    // so the length check must not rely on that product.
    cases.push_back({"huge UTF-16 count", buildBinaryPlist(layout({{0x6F, 0x13, 0x7F, 0, 0, 0, 0, 0, 0, 0}})),
                     "truncated string"});
    // The marker promises eight bytes and the object area holds one.
    cases.push_back({"truncated integer", buildBinaryPlist(layout({{0x13, 0x01}})), "truncated integer"});
    cases.push_back({"dictionary key not a string",
                     buildBinaryPlist(layout({{0xD1, 0x01, 0x01}, {0x10, 0x01}})), "key is not a string"});
    cases.push_back({"unknown marker", buildBinaryPlist(layout({{0x70}})), "unsupported"});
    cases.push_back({"non-ASCII in an ASCII string", buildBinaryPlist(layout({{0x51, 0xC3}})), "non-ASCII"});
    // Deep nesting: each array holds the next one.
    BinaryPlistLayout deep;
    // Indexes run up to 2000 and the objects fill about 6000 bytes, so references and offsets both
    // need two bytes, high byte first.
    for (int i = 0; i < 2000; ++i)
        deep.objects.push_back({0xA1, uint8_t((i + 1) >> 8), uint8_t(i + 1)});
    deep.objects.push_back({0x09});
    deep.refSize = 2;
    deep.offsetSize = 2;
    cases.push_back({"nesting 2000 deep", buildBinaryPlist(deep), "too deep"});
    // Only 61 objects and 60 levels, but 2^60 values once expanded, so the limit on expansion has
    // to catch it.
    cases.push_back({"exponential sharing", doublingArrays(60), "too many objects"});
    return cases;
}

std::vector<CorruptCase> xmlCases() {
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // The two integer overflows fail at different points. Twenty nines exceed even an unsigned
    // 64-bit number, so the text itself is bad; the negative one is a single step below INT64_MIN
    // and is reported as out of range. In the UTF-8 case, C3 opens a two-byte character and the
    // bracket cannot continue it.
    std::vector<CorruptCase> cases = {
        {"empty", {}, "empty"},
        {"whitespace only", bytesOf("  \n"), "not a property list"},
        {"garbage", bytesOf("{ this is not it }"), "not a property list"},
        {"unterminated plist", bytesOf(head + "<dict>"), ""},
        {"empty plist", bytesOf("<plist/>"), "empty"},
        {"unknown element", bytesOf(head + "<set/></plist>"), "unknown element"},
        {"mismatched tags", bytesOf(head + "<array><string>a</array></plist>"), "expected </string>"},
        {"value without key", bytesOf(head + "<dict><string>a</string></dict></plist>"), "<key>"},
        {"key without value", bytesOf(head + "<dict><key>a</key></dict></plist>"), "expected an element"},
        {"bad integer", bytesOf(head + "<integer>12a</integer></plist>"), "bad <integer>"},
        {"integer overflow", bytesOf(head + "<integer>99999999999999999999</integer></plist>"),
         "bad <integer>"},
        {"negative overflow", bytesOf(head + "<integer>-9223372036854775809</integer></plist>"), "range"},
        {"bad real", bytesOf(head + "<real>1.2.3</real></plist>"), "bad <real>"},
        {"bad date", bytesOf(head + "<date>2001-13-01T00:00:00Z</date></plist>"), "bad <date>"},
        {"bad base64", bytesOf(head + "<data>AB$=</data></plist>"), "base64"},
        {"unknown entity", bytesOf(head + "<string>&nbsp;</string></plist>"), "unknown entity"},
        {"reference to NUL", bytesOf(head + "<string>&#0;</string></plist>"), "invalid code point"},
        {"reference to a surrogate", bytesOf(head + "<string>&#xD800;</string></plist>"),
         "invalid code point"},
        {"unterminated comment", bytesOf(head + "<!-- "), "unterminated"},
        {"trailing content", bytesOf(head + "<true/></plist><false/>"), "after the end"},
        {"invalid UTF-8", bytesOf(head + "<string>\xC3(</string></plist>"), "UTF-8"},
    };
    // None of these arrays is closed. The depth limit has to stop the reader on the way in, before
    // it meets the end of the text and before deep recursion could use up the stack.
    std::string deep = head;
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    cases.push_back({"nesting 100000 deep", bytesOf(deep), "too deep"});
    return cases;
}

// ASSERT_FALSE leaves this function at the first input that is accepted, so later cases do not run
// then. The capture is made anew for each case, so an earlier case's log line cannot satisfy the
// check.
void expectAllRejected(const std::vector<CorruptCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        auto value = parsePropertyList(c.bytes.data(), c.bytes.size());
        ASSERT_FALSE(value);
        EXPECT_FALSE(value.error().message.empty());
        EXPECT_NE(value.error().message.find(c.fragment), std::string::npos) << value.error().message;
        EXPECT_TRUE(capture.contains(value.error().message));
    }
}

} // namespace

TEST(PropertyListCorrupt, binaryInputsThatBreakTheFormatAreRejected) {
    expectAllRejected(binaryCases());
}

TEST(PropertyListCorrupt, xmlInputsThatBreakTheFormatAreRejected) {
    expectAllRejected(xmlCases());
}

TEST(PropertyListCorrupt, sharedObjectsWithinTheBudgetStillRead) {
    // Sharing itself is legal (the platform shares equal strings); only runaway expansion is refused.
    auto value = parsePropertyList(doublingArrays(10));
    // Ten levels expand to 1024 integers and 1023 arrays, 2047 values from 11 objects.
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(value->asArray().size(), 2u);
    // A long list of one repeated number is one shared object referenced many times.
    Value zeros = Array(300000, Value(0));
    // This expands to 300,001 values, so the budget cannot be a small fixed number of values.
    auto back = parsePropertyList(serializePropertyList(zeros, PropertyListFormat::Binary).value());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, zeros);
}

TEST(PropertyListCorrupt, everyTruncationOfAValidFileFailsCleanly) {
    for (auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        Data valid = serializePropertyList(Value(Array{"a", 1, Dictionary{{"k", 2.5}}}), format).value();
        LogCapture capture;
        for (size_t cut = 0; cut < valid.size(); ++cut) {
            // The XML text stays valid when only the final newline is cut.
            if (format == PropertyListFormat::Xml && cut == valid.size() - 1)
                continue;
            SCOPED_TRACE(cut);
            // The whole file is still in memory behind the cut. A reader that ignored the given
            // length would find the missing bytes there and succeed, which this check would show.
            EXPECT_FALSE(parsePropertyList(valid.data(), cut));
        }
    }
}
