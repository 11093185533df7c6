/*
 * Feeds literal texts and values to the JSON reader and writer and to the ADNMacros helpers, and
 * compares the outcome byte for byte or value for value. A failed read is seen from two sides: the
 * result holds the outermost error, and errorTrace() on the same ADN_JXJSON lists the chain from
 * first cause to that error. The reader and writer tests create their own ADN_JXJSON, so a depth
 * limit, layout setting or trace never carries over from another test. The last tests cover the
 * macros, which report failure as an empty result instead of an error.
 */
#include "ads/adnet/ADNMacros.h"
#include "ads/adnet/ADN_JXJSON.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using platform::Value;

namespace {

struct ReadFailure {
    const char* name;
    // Held as std::string because two rows contain a NUL byte and are built with an explicit
    // length. As a plain C string, the six bytes of the "{}" row would end after the brace and
    // parse without error.
    std::string text;
    // True reads the text with fragmentWithString, which takes any value at the top. False uses
    // objectWithString, where a well-formed scalar such as "abc" still fails, with code 4.
    bool fragment;
    // Belongs to the outermost error, so it depends on where the fault sits: 01 on its own gives
    // 2, but [01] gives 3 because the array reports its missing value on top.
    int code;
    const char* message;
};

// Only the outermost error of each case; errorTrace() holds the rest.
const ReadFailure kReadFailures[] = {
    {"trailing comma in array", "[1,2,]", false, 9, "Trailing comma disallowed in array"},
    {"trailing comma in object", "{\"a\":1,}", false, 9, "Trailing comma disallowed in object"},
    {"leading zero", "01", true, 2, "Leading 0 disallowed in number"},
    {"lone minus", "-", true, 2, "No digits after initial minus"},
    {"ends in a point", "1.", true, 2, "No digits after decimal point"},
    {"ends in an exponent", "1e", true, 2, "No digits after exponent"},
    {"exponent sign only", "1e+", true, 2, "No digits after exponent"},
    {"leading plus", "+1", true, 2, "Leading + disallowed in number"},
    {"string at top level", "\"abc\"", false, 4, "Valid fragment, but not JSON"},
    {"garbage after object", "{} x", false, 10, "Garbage after JSON"},
    {"true then letters", "truex", true, 10, "Garbage after JSON"},
    {"bad literal", "nul", true, 3, "Expected 'null'"},
    {"unknown leading character", "@", true, 3, "Unrecognised leading character"},
    {"empty text", "", true, 11, "Unexpected end of string"},
    {"unterminated string", "\"abc", true, 11, "Unexpected EOF while parsing string"},
    {"unterminated object", "{\"a\":1", false, 11, "End of input while parsing object"},
    {"unterminated array", "[1", false, 11, "End of input while parsing array"},
    {"raw tab in string", "\"a\tb\"", true, 5, "Unescaped control character '0x9'"},
    {"embedded NUL in string", std::string("\"a\0b\"", 5), true, 5, "Unescaped control character '0x0'"},
    {"embedded NUL after object", std::string("{}\0xyz", 6), false, 10, "Garbage after JSON"},
    {"invalid UTF-8 in string", "\"\xC3\x28\"", true, 5, "Invalid UTF-8 in string"},
    {"illegal escape", "\"\\x\"", true, 8, "Illegal escape sequence '0x78'"},
    {"backslash at the end", "\"ab\\", true, 8, "Illegal escape sequence '0x0'"},
    {"lone low surrogate", "\"\\uDC00\"", true, 6, "Broken unicode character"},
    {"high surrogate alone", "\"\\uD800x\"", true, 6, "Broken unicode character"},
    {"bad low surrogate", "\"\\uD800\\u0041\"", true, 6, "Broken unicode character"},
    {"short quad", "\"\\u12\"", true, 6, "Broken unicode character"},
    {"missing colon", "{\"a\" 1}", false, 3, "Expected ':' separating key and value"},
    {"number key", "{1:2}", false, 3, "Object key string expected"},
    {"bad value in object", "{\"k\":01}", false, 3, "Object value expected for key: k"},
    {"bad value in array", "[01]", false, 3, "Expected value while parsing array"},
    {"too many digits", "123456789012345678901234567890123456789012", true, 2,
     "Failed creating decimal instance"},
};

TEST(AdnJsonReader, failuresCarryTheirCodeAndMessage) {
    for (const auto& c : kReadFailures) {
        SCOPED_TRACE(c.name);
        ADN_JXJSON json;
        auto result = c.fragment ? json.fragmentWithString(c.text) : json.objectWithString(c.text);
        // An ASSERT, since error() is read next and needs a failed result. It leaves the whole
        // test, so the rows after a failing one don't run.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_EQ(json.errorTrace().back(), result.error());
    }
}

TEST(AdnJsonReader, nilInputIsCode12) {
    ADN_JXJSON json;
    // No string at all is a different case from an empty one, which the table expects to fail with
    // code 11.
    auto result = json.objectWithString(std::nullopt);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, 12);
}

TEST(AdnJsonReader, wrappedErrorsKeepTheCauseInTheTrace) {
    ADN_JXJSON json;
    auto result = json.objectWithString("{\"k\":[\"\\uDC00\"]}");
    ASSERT_FALSE(result.ok());
    const auto& trace = json.errorTrace();
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[0].message, "Invalid high character in surrogate pair");
    EXPECT_EQ(trace[1].message, "Broken unicode character");
    EXPECT_EQ(trace[2].message, "Expected value while parsing array");
    EXPECT_EQ(trace[3].message, "Object value expected for key: k");
    // Each is of the SDK's JSON domain, with its message as its description; a wrapping error
    // names the one it wraps, the first names none.
    for (const platform::Error& error : trace) {
        EXPECT_EQ(error.domain, ADN_JXJSON::kErrorDomain);
        EXPECT_EQ(error.userInfo.at(ADN_JXJSON::kLocalizedDescriptionKey), error.message);
    }
    EXPECT_FALSE(trace[0].userInfo.count(ADN_JXJSON::kUnderlyingErrorKey));
    // Starts at 1 because entry 0 is the root cause and has no predecessor to name.
    for (size_t i = 1; i < trace.size(); ++i)
        EXPECT_EQ(trace[i].userInfo.at(ADN_JXJSON::kUnderlyingErrorKey), trace[i - 1].message);
    EXPECT_EQ(result.error(), trace.back());
}

// Which errors wrap the one before them: a trace starts at the last error that wraps nothing.
TEST(AdnJsonReader, onlyWrappingErrorsKeepWhatCameBefore) {
    struct Case {
        const char* name;
        const char* text;
        // Messages from first cause to outermost; the last one is what the failure table lists for
        // the same input.
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {"short quad", R"("\u12")", {"Missing hex quad", "Broken unicode character"}},
        {"high surrogate alone",
         R"("\uD800x")",
         {"Missing low character in surrogate pair", "Broken unicode character"}},
        {"short low quad",
         R"("\uD800\u12")",
         {"Missing hex digit in quad", "Missing low character in surrogate pair",
          "Broken unicode character"}},
        {"bad low surrogate",
         R"("\uD800\u0041")",
         {"Invalid low surrogate char", "Broken unicode character"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ADN_JXJSON json;
        ASSERT_FALSE(json.fragmentWithString(c.text).ok());
        std::vector<std::string> messages;
        for (const platform::Error& error : json.errorTrace())
            messages.push_back(error.message);
        // Comparing whole vectors checks the number and order of the errors along with their text.
        EXPECT_EQ(messages, c.trace);
        EXPECT_FALSE(json.errorTrace().front().userInfo.count(ADN_JXJSON::kUnderlyingErrorKey));
    }
}

// The reader is lenient about a comma missing between items, yet a trailing comma is an error with
// code 9.
TEST(AdnJsonReader, missingCommasAreAccepted) {
    ADN_JXJSON json;
    auto array = json.objectWithString("[1 2]");
    ASSERT_TRUE(array.ok());
    ASSERT_EQ(array->asArray().size(), 2u);
    auto object = json.objectWithString("{\"a\":1 \"b\":2}");
    ASSERT_TRUE(object.ok());
    EXPECT_EQ(object->asDictionary().size(), 2u);
}

TEST(AdnJsonReader, depthLimitAppliesUnlessZero) {
    // One level more than the default limit of 512.
    std::string deep = std::string(513, '[') + std::string(513, ']');
    ADN_JXJSON json;
    auto limited = json.objectWithString(deep);
    ASSERT_FALSE(limited.ok());
    // The depth error is the cause, so it is read from the front; enclosing arrays add their own
    // errors behind it.
    EXPECT_EQ(json.errorTrace().front().code, 7);
    EXPECT_EQ(json.errorTrace().front().message, "Nested too deep");
    std::string fits = std::string(512, '[') + std::string(512, ']');
    EXPECT_TRUE(json.objectWithString(fits).ok());
    // Zero turns the limit off, so the 513 levels refused above now parse on the same instance.
    json.setMaxDepth(0);
    EXPECT_TRUE(json.objectWithString(deep).ok());
}

TEST(AdnJsonReader, valuesHaveTheirTypes) {
    ADN_JXJSON json;
    // The blanks around the object are accepted, unlike other text after it.
    auto value = json.objectWithString(
        " {\"s\":\"a\\/"
        "b\\n\\u00e9\\uD83D\\uDE00\",\"n\":-12.50e1,\"t\":true,\"f\":false,\"z\":null,\"a\":[],\"o\":{},"
        "\"s\":\"last\"} ");
    ASSERT_TRUE(value.ok()) << value.error().message;
    const auto& d = value->asDictionary();
    EXPECT_EQ(d.at("s").asString(), "last"); // a repeated key keeps the last value
    EXPECT_TRUE(d.at("n").isDecimal());
    // -12.50e1 is -12.50 times 10. Equality goes by value, so the written zero and exponent don't
    // matter.
    EXPECT_EQ(d.at("n").asDecimal(), *platform::Decimal::fromString("-125"));
    EXPECT_EQ(d.at("t"), Value(true));
    EXPECT_EQ(d.at("f"), Value(false));
    EXPECT_TRUE(d.at("z").isNull());
    // The escapes are checked in a string of their own, because the repeated key above replaces
    // the first "s".
    auto text = json.fragmentWithString("\"a\\/b\\n\\u00e9\\uD83D\\uDE00\\u0000\"");
    ASSERT_TRUE(text.ok());
    // The pair D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, four bytes in UTF-8. With
    // 4 bytes for a/b and the newline, 2 for U+00E9 and 1 for the NUL, that makes 11; the explicit
    // length keeps the NUL.
    EXPECT_EQ(text->asString(), std::string("a/b\n\xC3\xA9\xF0\x9F\x98\x80\0", 11));
}

TEST(AdnJsonWriter, escapesOnlyWhatJsonNeeds) {
    ADN_JXJSON json;
    auto text = json.stringWithFragment(Value(std::string("\t\x01\"\\/\xC3\xA9")));
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "\"\\t\\u0001\\\"\\\\/\xC3\xA9\"");
}

TEST(AdnJsonWriter, refusesScalarsAtTopAndNonFiniteNumbers) {
    ADN_JXJSON json;
    auto scalar = json.stringWithObject(Value("x"));
    ASSERT_FALSE(scalar.ok());
    EXPECT_EQ(scalar.error().code, 4);
    EXPECT_EQ(scalar.error().message, "Not valid type for JSON");
    // Wrapped in an array so that the top-level type check passes and the number itself is what
    // gets refused.
    auto nan = json.stringWithObject(Value(platform::Array{Value(std::nan(""))}));
    ASSERT_FALSE(nan.ok());
    EXPECT_EQ(nan.error().code, 1);
    auto inObject = json.stringWithObject(Value(platform::Dictionary{{"k", Value(INFINITY)}}));
    ASSERT_FALSE(inObject.ok());
    EXPECT_EQ(inObject.error().message, "Unsupported value for key k in object");
}

TEST(AdnJsonWriter, humanReadableIndentsByTwoPerLevel) {
    ADN_JXJSON json;
    json.setHumanReadable(true);
    auto text = json.stringWithObject(
        Value(platform::Dictionary{{"a", platform::Array{1, 2}}, {"b", platform::Dictionary{}}}));
    ASSERT_TRUE(text.ok());
    // Each level adds two spaces, so the numbers inside "a" sit at four. An empty dictionary stays
    // on one line.
    EXPECT_EQ(*text, "{\n  \"a\" : [\n    1,\n    2\n  ],\n  \"b\" : {}\n}");
}

TEST(AdnJsonWriter, roundTripKeepsValues) {
    Value original = platform::Dictionary{{"n", *platform::Decimal::fromString("0.1")},
                                          {"i", -7},
                                          {"s", "x\ny\xE2\x80\xA8"},
                                          {"a", platform::Array{true, platform::Null{}, "</script>"}}};
    ADN_JXJSON json;
    auto text = json.stringWithObject(original);
    ASSERT_TRUE(text.ok());
    auto back = json.objectWithString(*text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->find("s")->asString(), "x\ny\xE2\x80\xA8");
    EXPECT_EQ(back->find("a")->asArray()[2].asString(), "</script>");
    // The int went out as -7 and comes back as a Decimal, since that is what the reader makes of
    // numbers.
    EXPECT_EQ(back->find("i")->asDecimal(), platform::Decimal::fromInteger(-7));
}

TEST(AdnMacros, scriptSafeJsonCannotCloseTheScriptElement) {
    Value value = platform::Dictionary{{"q", "</script><script>alert(1)</script>\xE2\x80\xA8\xE2\x80\xA9"}};
    std::string text = ADNMacros::jsonForScript(value);
    // An HTML parser ends a script element at its closing tag even inside a string literal, so no
    // '<' may remain.
    EXPECT_EQ(text.find('<'), std::string::npos);
    // U+2028 and U+2029 are legal in JSON strings but ended a line in JavaScript string literals
    // before ES2019.
    EXPECT_EQ(text.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(text.find("\xE2\x80\xA9"), std::string::npos);
    auto back = ADNMacros::readJson(text);
    ASSERT_TRUE(back);
    // Equality after reading back shows that the characters were escaped, not dropped.
    EXPECT_EQ(*back, value);
}

TEST(AdnMacros, readJsonTakesOnlyDictionaries) {
    EXPECT_FALSE(ADNMacros::readJson(std::nullopt));
    // Valid JSON, but an array at the top gives the same empty result as malformed or absent text,
    // so a caller can't tell these apart.
    EXPECT_FALSE(ADNMacros::readJson("[1]"));
    EXPECT_FALSE(ADNMacros::readJson("{"));
    EXPECT_TRUE(ADNMacros::readJson("{\"a\":1}"));
    // A top-level scalar, which stringWithObject refuses with code 4, comes out here as an empty
    // string.
    EXPECT_EQ(ADNMacros::jsonify(Value("scalar")), "");
}

} // namespace
