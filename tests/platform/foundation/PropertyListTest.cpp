/*
 * Checks the property list reader and writer in both formats, mostly by serializing a value,
 * parsing the bytes and comparing the result. Round trips alone would miss an error that writer
 * and reader share, so other tests compare against fixed XML text, hand-made binary bytes or the
 * object count in the trailer. Values that a format cannot hold must be refused with an error that
 * is also logged. The last tests go through real files in a scratch directory and check
 * replacement, read errors and that a failed write leaves nothing behind.
 */
#include "platform/foundation/PropertyList.h"

#include "ValuePrinting.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr PropertyListFormat kFormats[] = {PropertyListFormat::Xml, PropertyListFormat::Binary};

const char* formatName(PropertyListFormat f) {
    return f == PropertyListFormat::Xml ? "xml" : "binary";
}

// A failure in either step is recorded here and a default Value is returned, so the calling test
// goes on with its remaining cases. The message is read only on failure, because a result that
// succeeded has no error to ask for.
Value roundTrip(const Value& value, PropertyListFormat format) {
    auto bytes = serializePropertyList(value, format);
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message);
    if (!bytes)
        return Value();
    auto back = parsePropertyList(*bytes);
    EXPECT_TRUE(back) << (back ? "" : back.error().message);
    return back ? *back : Value();
}

std::string text(const Data& d) {
    return std::string(d.begin(), d.end());
}

// The sizes are chosen to cross the limits of the binary form. Forty list entries do not fit the
// count in the marker, 300 data bytes need a count of two bytes, and 70000 characters need one of
// four. The date is a whole second because XML would drop a fraction and the round trip would then
// fail.
Value sampleTree() {
    Array many;
    for (int i = 0; i < 40; ++i)
        many.emplace_back(i * 1000);
    return Dictionary{
        {"bool", true},
        {"no", false},
        {"int", -42},
        {"real", 0.1},
        {"text", "a <b> & \"c\"\r\nd\t"},
        {"unicode", "Grüße \xF0\x9F\x98\x80"},
        {"empty", ""},
        {"date", Date(123456789.0)},
        {"data", Data{0, 1, 2, 250, 255}},
        {"bigData", Data(300, 7)},
        {"list", many},
        {"nested", Dictionary{{"inner", Array{Array{}, Dictionary{}, "x"}}}},
        {"long key that needs more than fifteen characters", std::string(70000, 'z')},
    };
}

} // namespace

TEST(PropertyList, valueTreesRoundTripInBothFormats) {
    for (auto format : kFormats) {
        SCOPED_TRACE(formatName(format));
        EXPECT_EQ(roundTrip(sampleTree(), format), sampleTree());
    }
}

TEST(PropertyList, integersKeepEveryWidthAndSign) {
    // The values sit on both sides of each step in width: 255 fits one byte and 256 does not, and
    // the same holds at 65535 and 4294967295. Negative numbers need all eight bytes in the binary
    // form, where a single byte FF means 255, not -1.
    const int64_t cases[] = {0,  1,    255,       256,       65535,        65536, 4294967295LL, 4294967296LL,
                             -1, -256, INT64_MIN, INT64_MAX, -4294967296LL};
    for (auto format : kFormats)
        for (int64_t v : cases) {
            SCOPED_TRACE(std::string(formatName(format)) + " " + std::to_string(v));
            EXPECT_EQ(roundTrip(Value(v), format), Value(v));
        }
}

TEST(PropertyList, realsReadBackBitIdentical) {
    // Includes a negative zero, the smallest and largest doubles, and floats widened to double,
    // which need more digits than 0.7 does to read back exactly.
    const double cases[] = {0.1,
                            1.0 / 3.0,
                            -0.0,
                            100.0,
                            1e-300,
                            4.9406564584124654e-324,
                            std::numeric_limits<double>::max(),
                            double(3.4028234663852886e38f),
                            double(0.7f),
                            123456789.123456789,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (auto format : kFormats) {
        for (double v : cases) {
            SCOPED_TRACE(std::string(formatName(format)) + " " + std::to_string(v));
            Value back = roundTrip(Value(v), format);
            // A whole number such as 100.0 must come back as a real, not as an integer.
            ASSERT_TRUE(back.isReal());
            // Compares bits because == calls -0.0 and 0.0 equal and would hide a lost sign.
            EXPECT_EQ(std::bit_cast<uint64_t>(back.asReal()), std::bit_cast<uint64_t>(v));
        }
        // NaN is unequal even to itself, so it stays out of the table, and only its being NaN is
        // checked.
        EXPECT_TRUE(std::isnan(roundTrip(Value(std::nan("")), format).asReal()));
    }
}

TEST(PropertyList, xmlIsWrittenAsThePlatformWritesIt) {
    // The keys are given out of order on purpose, and the text below has them sorted. The other
    // entries cover escaping in a key and in a string, the line layout of data, and the short tag
    // for an empty array.
    Value value = Dictionary{{"a&b", "<x>"},   {"flag", true},      {"n", 7},
                             {"r", 2.5},       {"when", Date(0.0)}, {"bytes", Data{'h', 'i'}},
                             {"none", Array{}}};
    auto bytes = serializePropertyList(value, PropertyListFormat::Xml);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(text(*bytes), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                            "<plist version=\"1.0\">\n"
                            "<dict>\n"
                            "\t<key>a&amp;b</key>\n"
                            "\t<string>&lt;x&gt;</string>\n"
                            "\t<key>bytes</key>\n"
                            "\t<data>\n"
                            "\taGk=\n"
                            "\t</data>\n"
                            "\t<key>flag</key>\n"
                            "\t<true/>\n"
                            "\t<key>n</key>\n"
                            "\t<integer>7</integer>\n"
                            "\t<key>none</key>\n"
                            "\t<array/>\n"
                            "\t<key>r</key>\n"
                            "\t<real>2.5</real>\n"
                            "\t<key>when</key>\n"
                            "\t<date>2001-01-01T00:00:00Z</date>\n"
                            "</dict>\n"
                            "</plist>\n");
}

TEST(PropertyList, xmlDatesAreWholeSecondsInUtc) {
    // Seconds count from the start of 2001 in UTC, and readBack is what remains after the fraction
    // is cut. Rounding goes down, not toward zero: 59.9 is written as second 59 and reads back as
    // 59.0, while -0.5 falls in the last second of 2000 and reads back as -1.0. The other rows
    // reach a leap day and the first day of year 1.
    struct Case {
        double seconds;
        const char* text;
        double readBack;
    } cases[] = {
        {0.0, "2001-01-01T00:00:00Z", 0.0},
        {-978307200.0, "1970-01-01T00:00:00Z", -978307200.0},
        // The second before the Unix epoch: a negative count of days must round down, not toward 0.
        {-978307201.0, "1969-12-31T23:59:59Z", -978307201.0},
        {59.9, "2001-01-01T00:00:59Z", 59.0},
        {-0.5, "2000-12-31T23:59:59Z", -1.0},
        {352166400.0 + 86399, "2012-02-29T23:59:59Z", 352166400.0 + 86399},
        {-63113904000.0, "0001-01-01T00:00:00Z", -63113904000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto bytes = serializePropertyList(Value(Date(c.seconds)), PropertyListFormat::Xml);
        ASSERT_TRUE(bytes);
        EXPECT_NE(text(*bytes).find(std::string("<date>") + c.text + "</date>"), std::string::npos);
        auto back = parsePropertyList(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->asDate().timeIntervalSinceReferenceDate(), c.readBack);
    }
    // Binary dates keep the fraction.
    EXPECT_EQ(roundTrip(Value(Date(59.9)), PropertyListFormat::Binary), Value(Date(59.9)));
}

TEST(PropertyList, xmlReaderAcceptsWhatOtherWritersProduce) {
    // Covers what our own writer does not produce: a byte order mark, a DTD with its own entity,
    // CDATA, numeric character references, a plus sign and spaces around an integer, a capital E
    // in a real, a true element with a separate end tag, and base64 broken over lines.
    const char* source = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n"
                         "<!DOCTYPE plist [ <!ENTITY x \"y\"> ]>\n"
                         "<plist version=\"1.0\"><dict>\n"
                         "  <key>s</key><string><![CDATA[<raw>]]> &#233;&#x1F600;&apos;</string>\n"
                         "  <key>i</key><integer> +12 </integer>\n"
                         "  <key>big</key><integer>18446744073709551615</integer>\n"
                         "  <key>r</key><real>1E3</real>\n"
                         "  <key>inf</key><real>-Infinity</real>\n"
                         "  <key>t</key><true></true>\n"
                         "  <key>e</key><string/>\n"
                         "  <key>d</key><data>\n   AAEC\n   /w==\n  </data>\n"
                         "</dict></plist>";
    auto value = parsePropertyList(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
    ASSERT_TRUE(value) << value.error().message;
    // 18446744073709551615 is 2^64 - 1. It is read as an unsigned number and its bits are kept in
    // a signed one, which gives -1. The markup inside CDATA stays as plain text, and so does the
    // space after it.
    Value expected = Dictionary{{"s", "<raw> \xC3\xA9\xF0\x9F\x98\x80'"},
                                {"i", 12},
                                {"big", -1},
                                {"r", 1000.0},
                                {"inf", -std::numeric_limits<double>::infinity()},
                                {"t", true},
                                {"e", ""},
                                {"d", Data{0, 1, 2, 255}}};
    EXPECT_EQ(*value, expected);
}

// A binary property list of one object, laid out by hand: header, the object, a one-byte offset
// table and the trailer.
std::vector<uint8_t> binaryOfOneObject(std::vector<uint8_t> object) {
    const std::string header = "bplist00";
    std::vector<uint8_t> out(header.begin(), header.end());
    for (uint8_t byte : object)
        out.push_back(byte);
    // The table starts after the 8-byte header and the object. Its position goes into the trailer
    // as a single byte, so the object may have at most 247 bytes.
    const auto table = static_cast<uint8_t>(out.size());
    out.push_back(8); // the object's offset
    // Offsets and references of one byte, one object, the first on top, then the table's place.
    const uint8_t trailer[32] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, table};
    for (uint8_t byte : trailer)
        out.push_back(byte);
    return out;
}

// Our writer writes 8-byte reals only; other writers use 4 bytes where a float holds the value.
TEST(PropertyList, binaryReaderTakesRealsOfFourAndEightBytes) {
    // The low half of the marker is the power of two of the length: 22 announces four bytes, 23
    // eight and 21 two, which is refused. For 40 20 00 00 the exponent gives 2 and the fraction
    // 1.25, which makes 2.5. The 0.7 row expects the float widened to double, because that differs
    // from the double 0.7. In the short row the offset table and trailer follow at once, so the
    // reader must stop at the end of the objects, not of the file.
    struct Case {
        const char* name;
        std::vector<uint8_t> object;
        std::optional<double> value; // none: refused
    } cases[] = {
        {"4-byte 2.5", {0x22, 0x40, 0x20, 0x00, 0x00}, 2.5},
        {"4-byte 0.7", {0x22, 0x3F, 0x33, 0x33, 0x33}, double(0.7f)},
        {"8-byte 2.5", {0x23, 0x40, 0x04, 0, 0, 0, 0, 0, 0}, 2.5},
        {"2-byte real", {0x21, 0x40, 0x20}, std::nullopt},
        {"4-byte real cut short", {0x22, 0x40, 0x20}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = binaryOfOneObject(c.object);
        auto value = parsePropertyList(bytes.data(), bytes.size());
        // Success must match whether the row has a value, so a refused row fails the test if the
        // reader accepts it.
        ASSERT_EQ(value.ok(), c.value.has_value()) << (value ? "" : value.error().message);
        if (c.value) {
            ASSERT_TRUE(value->isReal());
            EXPECT_EQ(value->asReal(), *c.value);
        }
    }
}

TEST(PropertyList, valuesWithoutAPropertyListFormAreRefused) {
    // Each row pairs a value with a format that cannot hold it and a word the error must contain.
    // Some of the values sit inside an array or dictionary, so the check has to reach nested
    // values and keys, not just the top one. The bell character has no form in XML 1.0, not even
    // as a character reference. The date lies more than 31,000 years after 2001, beyond a
    // four-digit year.
    struct Case {
        const char* name;
        Value value;
        PropertyListFormat format;
        const char* message;
    } cases[] = {
        {"null", Array{1, Null{}}, PropertyListFormat::Binary, "null"},
        {"null xml", Dictionary{{"k", Null{}}}, PropertyListFormat::Xml, "null"},
        {"decimal", Value(Decimal::fromString("1.5").value()), PropertyListFormat::Xml, "decimal"},
        {"decimal binary", Array{Decimal::fromString("1.5").value()}, PropertyListFormat::Binary, "decimal"},
        {"uid in xml", Value(Uid{3}), PropertyListFormat::Xml, "UID"},
        {"bad utf-8", Value("\xC3("), PropertyListFormat::Binary, "UTF-8"},
        {"bad utf-8 key", Dictionary{{"\xFF", 1}}, PropertyListFormat::Xml, "UTF-8"},
        {"control char", Value("bell\x07"), PropertyListFormat::Xml, "control"},
        {"date beyond 9999", Value(Date(1e12)), PropertyListFormat::Xml, "date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop so that each row has to log its own error.
        LogCapture capture;
        auto bytes = serializePropertyList(c.value, c.format);
        ASSERT_FALSE(bytes);
        EXPECT_NE(bytes.error().message.find(c.message), std::string::npos) << bytes.error().message;
        EXPECT_TRUE(capture.contains(c.message));
    }
    // UIDs do have a binary form (keyed archives need it).
    EXPECT_EQ(roundTrip(Value(Uid{70000}), PropertyListFormat::Binary), Value(Uid{70000}));
}

TEST(PropertyList, binaryWriterSharesEqualScalars) {
    // The string has 27 characters, so 99 more copies would add over 2,600 bytes. The limit below
    // allows 218, enough for references and a longer count but not for copies.
    Array repeated(100, Value("the same fairly long string"));
    auto shared = serializePropertyList(Value(repeated), PropertyListFormat::Binary);
    auto single =
        serializePropertyList(Value(Array{"the same fairly long string"}), PropertyListFormat::Binary);
    ASSERT_TRUE(shared && single);
    // 99 more references and offsets, but no second copy of the string.
    EXPECT_LT(shared->size(), single->size() + 99 * 2 + 20);
}

TEST(PropertyList, binaryWriterSharesEqualUidsOnly) {
    // Small UIDs and ones far past the objects written are shared by different means; 2000 comes
    // first as a far one, then again once the small ones have grown the table over it.
    const uint64_t big = uint64_t(1) << 40;
    const uint64_t far = (uint64_t(1) << 28) - 1;
    // Worked counts: the first row has the distinct UIDs 0, 5, 6, big and big + 1, which with the
    // array makes 6 objects. The second has 2000, 1000, 1020 and far, which makes 5.
    const struct {
        const char* name;
        Value uids;
        uint64_t objects; // the array and its distinct UIDs
    } cases[] = {
        {"small and huge", Array{Uid{0}, Uid{5}, Uid{5}, Uid{6}, Uid{big}, Uid{big}, Uid{big + 1}}, 6},
        {"far, then covered", Array{Uid{2000}, Uid{1000}, Uid{1020}, Uid{2000}, Uid{far}, Uid{far}}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = serializePropertyList(c.uids, PropertyListFormat::Binary);
        ASSERT_TRUE(bytes);
        // The values must also survive, since a lookup that mixed up two different UIDs could
        // still give a plausible count.
        EXPECT_EQ(parsePropertyList(*bytes).value(), c.uids);
        // The trailer's object count.
        uint64_t objects = 0;
        // The trailer is the last 32 bytes and the count fills its bytes 8 to 15, so it starts 24
        // bytes before the end. It is stored high byte first, hence the shift before each new byte
        // is added.
        for (size_t i = bytes->size() - 24; i < bytes->size() - 16; ++i)
            objects = objects << 8 | (*bytes)[i];
        EXPECT_EQ(objects, c.objects);
    }
}

// Gives each test an empty directory named after the process id and removes it afterwards. The
// file count in the first test depends on nothing else being written there.
class PropertyListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("zz-plist-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const char* name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

TEST_F(PropertyListFileTest, filesRoundTripAndReplaceAtomically) {
    for (auto format : kFormats) {
        SCOPED_TRACE(formatName(format));
        // Written first so that the next call has to replace an existing file, and a much smaller
        // one.
        ASSERT_TRUE(writePropertyListFile(path("a.plist"), Value(Array{1}), format));
        ASSERT_TRUE(writePropertyListFile(path("a.plist"), sampleTree(), format));
        auto back = readPropertyListFile(path("a.plist"));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, sampleTree());
    }
    // Four writes to one name must leave one file. A temporary file left beside it would raise the
    // count.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(PropertyListFileTest, unreadableFilesGiveLoggedErrors) {
    // Written as raw bytes, since the property list writer could not produce such files. The file
    // called missing is never created.
    ASSERT_TRUE(writeFileAtomically(path("garbage"), std::string_view("hello, world")));
    ASSERT_TRUE(writeFileAtomically(path("empty"), std::string_view("")));
    struct Case {
        const char* name;
        const char* fragment;
    } cases[] = {{"missing", "missing"}, {"garbage", "not a property list"}, {"empty", "empty"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        auto value = readPropertyListFile(path(c.name));
        ASSERT_FALSE(value);
        EXPECT_NE(value.error().message.find(c.fragment), std::string::npos) << value.error().message;
        // The log line has to name the file, so that a reader of the log can tell which one
        // failed.
        EXPECT_TRUE(capture.contains(c.name));
    }
    LogCapture capture;
    // Null has no property list form, so serializing fails, and the target must not appear, not
    // even as an empty file.
    EXPECT_FALSE(writePropertyListFile(path("never"), Value(Null{}), PropertyListFormat::Xml));
    EXPECT_FALSE(fs::exists(path("never")));
}
