/*
 * Checks the text the JSON writer produces, the errors it leaves when it fails, and that the
 * parser reads its text back to an equal value. Most tests walk a table of cases and build a new
 * writer per case, so settings and error traces don't carry over; the depth test reuses one writer
 * on purpose. An ASSERT inside a loop ends the whole test, which keeps a failed result from being
 * dereferenced on the next line.
 */
#include "sharing/json/JXJsonWriter.h"

#include "JsonTestSupport.h"
#include "sharing/json/JXJsonParser.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace platform;
using namespace std::literals;
using jsontest::dec;
using jsontest::Trace;
using jsontest::traceOf;

namespace {

// The literal names "b" before "a", so the sorted text expected below can't come from echoing the
// order in which the keys were written.
const Value kSample = Dictionary{{"b", 1}, {"a", Array{true, Null{}}}};

} // namespace

TEST(JXJsonWriter, compactOutputHasNoBlanksAndSortedKeys) {
    // Both settings must give the same text: the key order doesn't depend on sortKeys.
    for (bool sortKeys : {false, true}) {
        SCOPED_TRACE(sortKeys);
        JXJsonWriter writer;
        writer.sortKeys = sortKeys;
        auto text = writer.stringWithObject(kSample);
        ASSERT_TRUE(text) << text.error().message;
        EXPECT_EQ(*text, R"({"a":[true,null],"b":1})");
    }
}

TEST(JXJsonWriter, humanReadableIndentsTwoBlanksPerLevel) {
    struct Case {
        const char* name;
        Value value;
        const char* text;
    } cases[] = {
        {"flat array", Array{1, 2}, "[\n  1,\n  2\n]"},
        {"empty array", Array{}, "[]"},
        {"empty object", Dictionary{}, "{}"},
        {"nested", Dictionary{{"a", Array{1}}, {"b", Dictionary{}}, {"c", Dictionary{{"d", "e"}}}},
         "{\n  \"a\" : [\n    1\n  ],\n  \"b\" : {},\n  \"c\" : {\n    \"d\" : \"e\"\n  }\n}"},
    };
    // A depth of 0 lifts the set limit instead of forbidding nesting, so the nested cases must
    // come out the same as under 512.
    for (unsigned maxDepth : {512u, 0u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " maxDepth " + std::to_string(maxDepth));
            JXJsonWriter writer;
            writer.humanReadable = true;
            writer.setMaxDepth(maxDepth);
            auto text = writer.stringWithObject(c.value);
            ASSERT_TRUE(text) << text.error().message;
            EXPECT_EQ(*text, c.text);
        }
    }
}

// Decimals are written out in plain digits (-12.25e-2 becomes -0.1225, 1e40 becomes a 1 and forty
// zeros), while a large real keeps its exponent. The NUL case needs the s suffix: as a plain C
// string, the value would end after "a".
TEST(JXJsonWriter, scalarsAndEscapes) {
    struct Case {
        const char* name;
        Value value;
        std::string text;
    } cases[] = {
        {"true", true, "true"},
        {"false", false, "false"},
        {"null", Null{}, "null"},
        {"integer", 1, "1"},
        {"negative integer", int64_t{INT64_MIN}, "-9223372036854775808"},
        {"decimal", dec("-12.25e-2"), "-0.1225"},
        {"large decimal", dec("1e40"), std::string("1").append(40, '0')},
        {"real", 0.1, "0.1"},
        {"large real", 1e300, "1e+300"},
        {"quote backslash tab and U+0001", "\"\\\t\x01", R"("\"\\\t\u0001")"},
        {"slash and e acute stand as they are", "/\u00e9", "\"/\u00e9\""},
        {"line breaks and the rest", "\n\r\b\f\x1f", R"("\n\r\b\f\u001f")"},
        {"NUL", "a\0b"s, R"("a\u0000b")"},
        {"delete is no control", "\x7f", "\"\x7f\""},
        {"long plain run", std::string(100, 'x') + "\"", std::string(1, '"').append(100, 'x') + "\\\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JXJsonWriter writer;
        // stringWithFragment accepts a bare scalar at the top; stringWithObject refuses a string
        // or a null there, as the failure cases below show.
        auto text = writer.stringWithFragment(c.value);
        ASSERT_TRUE(text) << text.error().message;
        EXPECT_EQ(*text, c.text);
    }
}

// A trace runs from the innermost error outwards. For {"outer":{"k":date}} the date's own error
// comes first, then the one naming k, then the one naming outer. An enclosing array adds no entry
// of its own.
TEST(JXJsonWriter, failuresLeaveTheirErrorChain) {
    struct Case {
        const char* name;
        Value value;
        Trace trace;
        bool fragment = true;
    } cases[] = {
        {"string where an object is wanted", "x", {{4, "Not valid type for JSON"}}, false},
        {"null where an object is wanted", Null{}, {{4, "Not valid type for JSON"}}, false},
        {"date", Date(0), {{1, "JSON serialisation not supported for date"}}},
        {"data in an array", Array{Data{1, 2}}, {{1, "JSON serialisation not supported for data"}}},
        {"not a number", std::nan(""), {{1, "JSON serialisation not supported for real"}}},
        {"infinity",
         Array{std::numeric_limits<double>::infinity()},
         {{1, "JSON serialisation not supported for real"}}},
        {"unsupported value in an object",
         Dictionary{{"outer", Dictionary{{"k", Date(0)}}}},
         {{1, "JSON serialisation not supported for date"},
          {1, "Unsupported value for key k in object"},
          {1, "Unsupported value for key outer in object"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JXJsonWriter writer;
        auto text = c.fragment ? writer.stringWithFragment(c.value) : writer.stringWithObject(c.value);
        ASSERT_FALSE(text) << *text;
        EXPECT_EQ(traceOf(writer), c.trace);
        // The error handed back is the outermost one, which is the last entry in the trace.
        EXPECT_EQ(text.error(), writer.errorTrace().back());
    }
}

TEST(JXJsonWriter, nestingStopsAtTheLimit) {
    JXJsonWriter writer;
    // The default limit is inclusive: 512 levels pass and 513 fail. The failure leaves a single
    // entry, with none added for the arrays around it.
    EXPECT_TRUE(writer.stringWithObject(jsontest::nestedArrayValue(512)));
    ASSERT_FALSE(writer.stringWithObject(jsontest::nestedArrayValue(513)));
    EXPECT_EQ(traceOf(writer), (Trace{{7, "Nested too deep"}}));

    // With the set limit lifted, kDepthCeiling still bounds the nesting: 1500 levels pass, one
    // level above the ceiling fails.
    writer.setMaxDepth(0);
    EXPECT_TRUE(writer.stringWithObject(jsontest::nestedArrayValue(1500)));
    EXPECT_FALSE(writer.stringWithObject(jsontest::nestedArrayValue(JXJsonBase::kDepthCeiling + 1)));
}

TEST(JXJsonWriter, writtenTextParsesBackToTheSameValue) {
    std::string everyControl;
    for (char ch = 0; ch < 0x20; ++ch)
        everyControl += ch;
    // Numbers come back as decimals, so the values hold decimals.
    const Value values[] = {
        Dictionary{{"b", dec("1")}, {"a", Array{true, Null{}}}},
        Array{everyControl, "\"\\/", "日本 \U0001F600", ""},
        Dictionary{{"numbers",
                    Array{dec("0"), dec("-1.5"), dec("1e127"), dec("-1e-128"), dec(std::string(38, '7'))}},
                   {"", Dictionary{{"\n", Null{}}}},
                   {"deep", Array{Value(Array{Value(Array{Value(Array{dec("1")})})})}}},
    };
    for (bool humanReadable : {false, true}) {
        for (const Value& value : values) {
            SCOPED_TRACE(value.description());
            JXJsonWriter writer;
            writer.humanReadable = humanReadable;
            auto text = writer.stringWithObject(value);
            ASSERT_TRUE(text) << text.error().message;
            JXJsonParser parser;
            auto back = parser.objectWithString(*text);
            ASSERT_TRUE(back) << back.error().message << "\n" << *text;
            EXPECT_EQ(*back, value);
        }
    }
}

TEST(JXJsonWriter, parsedTextWritesBackInCanonicalForm) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {R"({"a":[1,-2.5,1000,0.001],"b":{"c":"d\u0001\n\"e\""},"e":[],"f":{}})",
         R"({"a":[1,-2.5,1000,0.001],"b":{"c":"d\u0001\n\"e\""},"e":[],"f":{}})"},
        {R"([true,false,null,"\u00e9\/",[[[]]]])", "[true,false,null,\"\u00e9/\",[[[]]]]"},
        {R"(["\ud83d\ude00"])", "[\"\U0001F600\"]"},
        {R"({ "b" : 1.50, "a" : -0 })", R"({"a":0,"b":1.5})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JXJsonParser parser;
        auto value = parser.objectWithString(c.text);
        ASSERT_TRUE(value) << value.error().message;
        JXJsonWriter writer;
        auto text = writer.stringWithObject(*value);
        ASSERT_TRUE(text) << text.error().message;
        EXPECT_EQ(*text, c.written);
        // The parsed values here are arrays and objects, so falling back to Null turns a failed
        // second parse into a plain mismatch.
        EXPECT_EQ(parser.objectWithString(*text).valueOr(Null{}), *value);
    }
}
