/*
 * Feeds the parser texts from tables and compares the resulting value, or the trace of errors left
 * behind, with what the row expects. A parse begins by dropping the old trace. An error found deep
 * inside is then explained by the arrays, objects or strings around it, so the trace runs from the
 * innermost cause to the error that is returned. Later tests cover the limits on numbers and
 * nesting, the reuse of one parser, and the observers that are told when the trace changes.
 */
#include "sharing/json/JXJsonParser.h"

#include "JsonTestSupport.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

using namespace platform;
using namespace std::literals;
using jsontest::dec;
using jsontest::jsonError;
using jsontest::Trace;
using jsontest::traceOf;

// Besides standard JSON the table pins down where the parser is lenient: vertical tab and form
// feed count as blanks, a separator between elements or entries may be missing, and the text ends
// at its first NUL.
TEST(JXJsonParser, validDocumentsGiveTheirValues) {
    struct Case {
        const char* name;
        // A view keeps its length, so the row with a NUL in the middle reaches the parser whole.
        // Built from a plain literal it would already end before the NUL.
        std::string_view text;
        // For the surrogate pair, d83d lies 0x3d above d800 and de00 lies 0x200 above dc00, which
        // gives 0x10000 + 0x3d * 0x400 + 0x200 = 0x1F600.
        Value expected;
    } cases[] = {
        {"empty array", "[]", Array{}},
        {"blanks around", " \t\r\n[ 1 , 2 ]\n ", Array{dec("1"), dec("2")}},
        {"vertical tab and form feed are blanks", "\v\f[\v1\f]\v", Array{dec("1")}},
        {"nested", R"({"a":{"b":[true,false,null]},"c":"d"})",
         Dictionary{{"a", Dictionary{{"b", Array{true, false, Null{}}}}}, {"c", "d"}}},
        {"elements separated by a blank only", "[1 2]", Array{dec("1"), dec("2")}},
        {"entries separated by a blank only", R"({"a":1 "b":2})",
         Dictionary{{"a", dec("1")}, {"b", dec("2")}}},
        {"elements whose end is clear need no separator", R"(["a""b"])", Array{"a", "b"}},
        {"later duplicate key wins", R"({"a":1,"a":2})", Dictionary{{"a", dec("2")}}},
        {"minus zero", "-0", dec("0")},
        {"exponent with plus", "0.5e+3", dec("500")},
        {"negative with capital E", "-12.25E-2", dec("-0.1225")},
        {"exact digits", "0.1", dec("0.1")},
        {"booleans apart from numbers", "[true,1]", Array{true, dec("1")}},
        {"null", "null", Null{}},
        {"simple escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {"escaped e acute", R"("\u00e9")", "\u00e9"},
        {"escape in capitals", R"("\u00C9")", "\u00c9"},
        // Either side of the step from two-byte to three-byte UTF-8.
        {"last two-byte code point", R"("\u07FF")", "\xDF\xBF"},
        {"first three-byte code point", R"("\u0800")", "\xE0\xA0\x80"},
        {"surrogate pair", R"("\ud83d\ude00")", "\U0001F600"},
        {"last code point", R"("\udbff\udfff")", "\U0010FFFF"},
        {"escaped NUL", R"("a\u0000b")", "a\0b"s},
        {"raw UTF-8 kept", "\"日本 \U0001F600\"", "日本 \U0001F600"},
        {"text ends at its first NUL", "[1]\0garbage"sv, Array{dec("1")}},
        {"keyword followed by bracket", "[true]", Array{true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JXJsonParser parser;
        // Goes through the fragment call because many rows are bare scalars, which
        // objectWithString would refuse.
        auto value = parser.fragmentWithString(c.text);
        ASSERT_TRUE(value) << value.error().message;
        EXPECT_EQ(*value, c.expected) << value->description();
        EXPECT_TRUE(parser.errorTrace().empty());
    }
}

// The end of the text reads as a NUL byte, which is why an open string or a final backslash is
// reported as character 0x0. A string that ends right after a complete escape gets code 11
// instead.
TEST(JXJsonParser, failuresLeaveTheirErrorChain) {
    struct Case {
        const char* name;
        // No text and empty text are different failures, code 12 and code 11. Bytes that are not
        // valid UTF-8 are reported like missing text.
        std::optional<std::string_view> text;
        // Innermost error first. For a hex quad broken by a g these are the digit, the quad and
        // then the character, and the caller receives the last.
        Trace trace;
        // Set only by the row that needs the stricter call. The other rows keep the default and go
        // through fragmentWithString.
        bool objectOnly = false;
    } cases[] = {
        {"no text", std::nullopt, {{12, "Input was 'nil'"}}},
        {"empty text", "", {{11, "Unexpected end of string"}}},
        {"blanks only", " \n\t", {{11, "Unexpected end of string"}}},
        {"scalar where an object is wanted", "1", {{4, "Valid fragment, but not JSON"}}, true},
        {"letter after array", "[] x", {{10, "Garbage after JSON"}}},
        {"letter right after true", "truex", {{10, "Garbage after JSON"}}},
        {"leading zero", "01", {{2, "Leading 0 disallowed in number"}}},
        {"leading plus", "+1", {{2, "Leading + disallowed in number"}}},
        {"lone minus", "-", {{2, "No digits after initial minus"}}},
        {"minus and letter", "-a", {{2, "No digits after initial minus"}}},
        {"nothing after the point", "1.", {{2, "No digits after decimal point"}}},
        {"nothing after e", "1e", {{2, "No digits after exponent"}}},
        {"nothing after e+", "1e+", {{2, "No digits after exponent"}}},
        {"too many digits",
         "123456789012345678901234567890123456789",
         {{2, "Failed creating decimal instance"}}},
        {"exponent out of range", "1e200", {{2, "Failed creating decimal instance"}}},
        {"trailing comma in array", "[1,]", {{9, "Trailing comma disallowed in array"}}},
        {"trailing comma and blank in array", "[1, ]", {{9, "Trailing comma disallowed in array"}}},
        {"trailing comma in object", R"({"a":1,})", {{9, "Trailing comma disallowed in object"}}},
        {"number as key", "{1:2}", {{3, "Object key string expected"}}},
        {"missing colon", R"({"a" 1})", {{3, "Expected ':' separating key and value"}}},
        {"missing value",
         R"({"a":})",
         {{3, "Unrecognised leading character"}, {3, "Object value expected for key: a"}}},
        {"bad element",
         "[x]",
         {{3, "Unrecognised leading character"}, {3, "Expected value while parsing array"}}},
        {"leading comma",
         "[,1]",
         {{3, "Unrecognised leading character"}, {3, "Expected value while parsing array"}}},
        {"t r u alone", "tru", {{3, "Expected 'true'"}}},
        {"fals", "fals", {{3, "Expected 'false'"}}},
        {"nul", "nul", {{3, "Expected 'null'"}}},
        {"capital True", "True", {{3, "Unrecognised leading character"}}},
        {"single quotes",
         "['a']",
         {{3, "Unrecognised leading character"}, {3, "Expected value while parsing array"}}},
        {"lone low surrogate",
         R"("\udc00")",
         {{6, "Invalid high character in surrogate pair"}, {6, "Broken unicode character"}}},
        {"high surrogate then x",
         R"("\ud800x")",
         {{6, "Missing low character in surrogate pair"}, {6, "Broken unicode character"}}},
        {"high surrogate then A",
         R"("\ud800\u0041")",
         {{6, "Invalid low surrogate char"}, {6, "Broken unicode character"}}},
        {"high surrogate then short quad",
         R"("\ud800\u12")",
         {{6, "Missing hex digit in quad"},
          {6, "Missing low character in surrogate pair"},
          {6, "Broken unicode character"}}},
        {"bad hex digit",
         R"("\u12g4")",
         {{6, "Missing hex digit in quad"}, {6, "Missing hex quad"}, {6, "Broken unicode character"}}},
        {"quad cut by the end",
         R"("\u12)",
         {{6, "Missing hex digit in quad"}, {6, "Missing hex quad"}, {6, "Broken unicode character"}}},
        {"illegal escape", R"("\x")", {{8, "Illegal escape sequence '0x78'"}}},
        {"backslash at the end", R"("ab\)", {{8, "Illegal escape sequence '0x0'"}}},
        {"raw tab", "\"a\tb\"", {{5, "Unescaped control character '0x9'"}}},
        {"raw unit separator", "\"\x1f\"", {{5, "Unescaped control character '0x1f'"}}},
        {"string left open", "\"abc", {{5, "Unescaped control character '0x0'"}}},
        {"NUL inside a string ends the text", "\"ab\0cd\""sv, {{5, "Unescaped control character '0x0'"}}},
        {"end right after an escape", R"("abc\n)", {{11, "Unexpected EOF while parsing string"}}},
        {"array left open", "[1", {{11, "End of input while parsing array"}}},
        {"array left open after its bracket",
         "[ ",
         {{11, "Unexpected end of string"}, {3, "Expected value while parsing array"}}},
        {"object left open", "{", {{11, "End of input while parsing object"}}},
        {"error inside nesting",
         R"({"k":[1,]})",
         {{9, "Trailing comma disallowed in array"}, {3, "Object value expected for key: k"}}},
        {"bad key string",
         R"({"a\q":1})",
         {{8, "Illegal escape sequence '0x71'"}, {3, "Object key string expected"}}},
        {"invalid UTF-8 byte", "[\"\xff\"]", {{12, "Input was 'nil'"}}},
        {"overlong UTF-8", "\"\xc0\xaf\"", {{12, "Input was 'nil'"}}},
        {"UTF-8 encoded surrogate", "\"\xed\xa0\x80\"", {{12, "Input was 'nil'"}}},
        {"cut UTF-8 sequence", "\"\xe6\x97", {{12, "Input was 'nil'"}}},
        {"above U+10FFFF", "\"\xf4\x90\x80\x80\"", {{12, "Input was 'nil'"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JXJsonParser parser;
        auto value = c.objectOnly ? parser.objectWithString(c.text) : parser.fragmentWithString(c.text);
        ASSERT_FALSE(value) << value->description();
        EXPECT_EQ(traceOf(parser), c.trace);
        // The returned error must be the last one in the trace. Reading back() relies on each row
        // listing at least one error.
        EXPECT_EQ(value.error().code, c.trace.back().first);
        EXPECT_EQ(value.error().message, c.trace.back().second);
    }
}

// Arrays and objects both pass as the top level, while a bare string is refused with code 4.
TEST(JXJsonParser, objectsOnlyAtTheTopThroughObjectWithString) {
    JXJsonParser parser;
    EXPECT_TRUE(parser.objectWithString(" [1] "));
    EXPECT_TRUE(parser.objectWithString(R"({"a":"b"})"));
    auto scalar = parser.objectWithString("\"text\"");
    ASSERT_FALSE(scalar);
    EXPECT_EQ(scalar.error().code, 4);
    // Follows a failure on the same parser, so the empty trace checked below shows that the
    // earlier error is gone.
    auto fragment = parser.fragmentWithString("1");
    ASSERT_TRUE(fragment);
    EXPECT_EQ(*fragment, dec("1"));
    EXPECT_TRUE(parser.errorTrace().empty()) << "each parse starts with an empty trace";
}

// A decimal holds up to 38 digits and an exponent from -128 to 127. Zeros can move between the
// two: 1e164 fits as a 1 with 37 zeros times 10 to the 127th, while 1e165 would need a 39th digit.
// Downwards, 0.1E-127 is 1e-128 and fits, and 1e-129 has no room left.
TEST(JXJsonParser, numbersAtTheEdgesOfTheDecimalType) {
    struct Case {
        const char* name;
        // Owned strings, because many of the texts are put together at run time.
        std::string text;
        std::optional<std::string> printed; // nothing: refused
    } cases[] = {
        {"38 nines", std::string(38, '9'), std::string(38, '9')},
        {"39 digits", std::string("1").append(38, '1'), std::nullopt},
        {"negative 38 digits", std::string("-1").append(36, '0') + "1",
         std::string("-1").append(36, '0') + "1"},
        {"trailing zeros are no digits", std::string("1").append(60, '0'), std::string("1").append(60, '0')},
        {"largest exponent", "1e127", std::string("1").append(127, '0')},
        {"zeros move into the mantissa", "1e164", std::string("1").append(164, '0')},
        {"too large", "1e165", std::nullopt},
        {"smallest exponent", "1e-128", std::string("0.").append(127, '0') + "1"},
        {"too small", "1e-129", std::nullopt},
        {"fraction at the smallest exponent", "0.1E-127", std::string("0.").append(127, '0') + "1"},
        {"zero with a huge exponent", "0e99999", "0"},
        {"beyond 64 bits", "-18446744073709551617", "-18446744073709551617"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JXJsonParser parser;
        auto value = parser.fragmentWithString(c.text);
        if (!c.printed) {
            ASSERT_FALSE(value);
            EXPECT_EQ(traceOf(parser), (Trace{{2, "Failed creating decimal instance"}}));
            // A refused number has no value to look at, so the checks below are skipped.
            continue;
        }
        ASSERT_TRUE(value) << value.error().message;
        ASSERT_TRUE(value->isDecimal());
        // Compares the number written out in full, without an exponent, so a lost digit or a
        // shifted point would show.
        EXPECT_EQ(value->asDecimal().toString(), *c.printed);
    }
}

// The limit applies to arrays and objects alike and is inclusive: with the default, 512 levels
// parse and 513 do not.
TEST(JXJsonParser, nestingStopsAtTheLimit) {
    JXJsonParser parser;
    EXPECT_TRUE(parser.objectWithString(jsontest::nestedArrays(512)));

    ASSERT_FALSE(parser.objectWithString(jsontest::nestedArrays(513)));
    // A copy, so it does not depend on the parser's later parses.
    auto trace = parser.errorTrace();
    // The bracket at level 513 reports the depth, then each of the 512 arrays around it adds its
    // own error: 1 + 512 = 513.
    ASSERT_EQ(trace.size(), 513u) << "each enclosing array explains the failure";
    EXPECT_EQ(trace.front(), jsonError(7, "Nested too deep"));
    EXPECT_EQ(trace.back().message, "Expected value while parsing array");
    EXPECT_EQ(jsontest::chainOf(trace.back()), trace) << "the outermost error leads back to the first";

    std::string objects;
    for (int i = 0; i < 513; ++i)
        objects += R"({"a":)";
    // Closes all 513 objects around the innermost 1, so the text is well formed and its depth is
    // the only reason to refuse it.
    objects += std::string("1").append(513, '}');
    ASSERT_FALSE(parser.objectWithString(objects));
    EXPECT_EQ(parser.errorTrace().front(), jsonError(7, "Nested too deep"));

    // The limit can be changed on a parser that has already been used, and the next parse follows
    // it.
    parser.setMaxDepth(1);
    EXPECT_TRUE(parser.objectWithString("[1]"));
    EXPECT_FALSE(parser.objectWithString("[[1]]"));
}

// The recursion has a fixed ceiling besides the adjustable limit. Exactly that many levels must
// parse, and one more must fail with the ordinary depth error instead of a crash.
TEST(JXJsonParser, noLimitStillStopsBeforeTheStackRunsOut) {
    JXJsonParser parser;
    // Zero lifts the adjustable limit, so 1500 levels pass where the default would stop at 512.
    parser.setMaxDepth(0);
    EXPECT_TRUE(parser.objectWithString(jsontest::nestedArrays(1500)));
    EXPECT_TRUE(parser.objectWithString(jsontest::nestedArrays(JXJsonBase::kDepthCeiling)));
    ASSERT_FALSE(parser.objectWithString(jsontest::nestedArrays(JXJsonBase::kDepthCeiling + 1)));
    EXPECT_EQ(parser.errorTrace().front(), jsonError(7, "Nested too deep"));
    // A hostile text far deeper than any stack.
    EXPECT_FALSE(parser.objectWithString(std::string(1000000, '[')));

    // A limit set above the ceiling does not raise it.
    parser.setMaxDepth(JXJsonBase::kDepthCeiling * 10);
    EXPECT_FALSE(parser.objectWithString(jsontest::nestedArrays(JXJsonBase::kDepthCeiling + 1)));
}

TEST(JXJsonParser, reuseCarriesNothingButTheLimit) {
    JXJsonParser parser;
    parser.setMaxDepth(2);
    // Fails on the third level, while two arrays are still open. The next text ends inside its
    // array, so both parses are left by way of an error.
    EXPECT_FALSE(parser.objectWithString("[[[1]]]"));
    EXPECT_FALSE(parser.objectWithString("[1,"));
    // Needs both permitted levels. If even one level were still counted from the failures above,
    // this would be refused.
    auto value = parser.objectWithString("[[1]]");
    ASSERT_TRUE(value) << "depth starts at 0 again after failures deep inside";
    EXPECT_TRUE(parser.errorTrace().empty());
    // The limit is a setting, not part of a parse, and so survives failures and successes.
    EXPECT_EQ(parser.maxDepth(), 2u);
}

// Takes Decimal::fromString as the measure: for each text both must agree on whether it is a
// number and, if so, on its value. The texts sit around the limits, such as 12e163, which fits as
// 12 with 36 zeros times 10 to the 127th, and 1e00127, whose exponent has leading zeros.
TEST(JXJsonParser, numbersReadAsTheDecimalTypeReadsTheirText) {
    const char* texts[] = {
        "0",
        "-0",
        "0.000",
        "100",
        "1.5e3",
        "-12.25E-2",
        "1e-128",
        "1e-129",
        "10e126",
        "1e164",
        "1e165",
        "12e163",
        "5e-0130",
        "1e00127",
        "1E+9999",
        "1e-9999",
        "0e-9999",
        "0.0000000000000000001",
        "9223372036854775807",
        "1234567890123456789",
        "12345678901234567890",
        "18446744073709551615",
        "99999999999999999999999999999999999999e-165",
        "-0.00000000000000000000000000000000000001e-90",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        JXJsonParser parser;
        auto value = parser.fragmentWithString(text);
        auto expected = Decimal::fromString(text);
        // Agreeing to refuse a text also passes. The ASSERT guarantees that the value read below
        // exists whenever one is expected.
        ASSERT_EQ(value.ok(), expected.has_value());
        if (expected) {
            EXPECT_EQ(*value, Value(*expected));
        }
    }
}

// Observers of the trace hear every change of it, as it stands after the change: the drop each
// parse starts with, then each error as it is added.
TEST(JXJsonParser, observersOfTheTraceHearEachChange) {
    struct Case {
        const char* text;
        // The text [x] gives 0, 1, 2: the drop, the error for x, then the one from the array
        // around it. The first row shows that the drop is told even on a new parser, whose trace
        // was empty already.
        std::vector<size_t> heard; // the trace's length at each telling
    } cases[] = {
        {"[1]", {0}},
        {"[1,]", {0, 1}},
        {"[x]", {0, 1, 2}},
        {"", {0, 1}},
    };
    JXJsonParser parser;
    std::vector<size_t> heard;
    // The returned handle is needed later to remove this observer, which writes into the list
    // outside the lambda.
    const auto observer = parser.addErrorTraceObserver([&](const JXJsonBase& part) {
        EXPECT_EQ(&part, &parser);
        heard.push_back(part.errorTrace().size());
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The observer stays registered across the cases, so the list is emptied to hold the
        // tellings of one parse only.
        heard.clear();
        (void)parser.objectWithString(c.text);
        EXPECT_EQ(heard, c.heard);
    }
    heard.clear();
    // Clearing by hand is told like the drop at the start of a parse, with the trace already empty
    // when the observer looks.
    parser.clearErrorTrace();
    EXPECT_EQ(heard, std::vector<size_t>{0});

    // Removed, an observer hears nothing more; one may remove itself while it is told.
    parser.removeErrorTraceObserver(observer);
    int once = 0;
    // Declared before the lambda, which holds a reference to it. The handle is filled in when the
    // registration returns, before the next parse tells anyone.
    uint64_t self = 0;
    self = parser.addErrorTraceObserver([&](const JXJsonBase&) {
        ++once;
        parser.removeErrorTraceObserver(self);
    });
    // The text [x] brings three tellings. The removed observer must hear none of them, and the
    // second one removes itself during the first, so its count stops at 1.
    heard.clear();
    (void)parser.objectWithString("[x]");
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(once, 1);
}
