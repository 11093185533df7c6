/*
 * Checks the facade that puts one set of settings and one error trace in front of a JSON parser
 * and writer, and the free functions that log a failure instead of returning its error. Text goes
 * in through objectWithString and fragmentWithString, values through stringWithObject and
 * stringWithFragment. A failure fills the trace from the innermost error outwards and returns the
 * last entry, which links back to the earlier ones. One facade is reused for several operations
 * within a test, so the checks also show that an old trace does not leak into the next failure.
 */
#include "sharing/json/JXJSON.h"

#include "JsonTestSupport.h"
#include "platform/foundation/Log.h"
#include "sharing/json/JXJSONCategories.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;
using jsontest::dec;
using jsontest::jsonError;
using jsontest::Trace;
using jsontest::traceOf;

// In {"k":x} the parser first fails on x, then the object around it adds an error naming the key.
// The returned error is that second one with the first inside it, while the trace lists both in
// the order they arose.
TEST(JXJSON, failureReturnsTheOutermostErrorAndCopiesTheTrace) {
    JXJSON json;
    auto value = json.objectWithString("[1,]");
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), jsonError(9, "Trailing comma disallowed in array"));
    EXPECT_EQ(traceOf(json), (Trace{{9, "Trailing comma disallowed in array"}}));

    auto nested = json.objectWithString(R"({"k":x})");
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error(), jsonError(3, "Object value expected for key: k",
                                        jsonError(3, "Unrecognised leading character")));
    EXPECT_EQ(traceOf(json),
              (Trace{{3, "Unrecognised leading character"}, {3, "Object value expected for key: k"}}));

    // The writer refuses a bare string at the top level. Its single entry must stand alone,
    // although the parse before left two.
    ASSERT_FALSE(json.stringWithObject("text"));
    EXPECT_EQ(traceOf(json), (Trace{{4, "Not valid type for JSON"}}))
        << "the writer's trace replaces the parser's";
}

// Each error names its domain and the error it explains further, so that the returned (outermost)
// error leads back to the first; every operation starts a chain of its own.
TEST(JXJSON, eachErrorCarriesItsDomainAndTheErrorItExplains) {
    JXJSON json;
    // Parsing and writing return different result types, and this reduces both to an Error so that
    // one function signature fits the table. An unexpected success gives a default Error, which
    // then fails the comparison with the expected trace.
    auto errorOf = [](const auto& result) { return result ? Error{} : result.error(); };
    struct Case {
        const char* name;
        std::function<Error()> fail;
        // Innermost error first. Each later entry is written out with the whole chain before it as
        // its cause, since the comparison covers causes too.
        std::vector<Error> trace;
    } cases[] = {
        {"surrogate without its low half",
         [&] { return errorOf(json.fragmentWithString(R"("\ud800x")")); },
         {jsonError(6, "Missing low character in surrogate pair"),
          jsonError(6, "Broken unicode character", jsonError(6, "Missing low character in surrogate pair"))}},
        {"a single error explains nothing else",
         [&] { return errorOf(json.objectWithString("[1,]")); },
         {jsonError(9, "Trailing comma disallowed in array")}},
        {"value the writer cannot write",
         [&] {
             // The writer has no form for a date, so it reports the value first and then the key
             // that holds it.
             return errorOf(json.stringWithFragment(Dictionary{{"k", Date(0)}}));
         },
         {jsonError(1, "JSON serialisation not supported for date"),
          jsonError(1, "Unsupported value for key k in object",
                    jsonError(1, "JSON serialisation not supported for date"))}},
        {"three deep: a hex quad cut short",
         [&] { return errorOf(json.fragmentWithString(R"("\u12x4")")); },
         {jsonError(6, "Missing hex digit in quad"),
          jsonError(6, "Missing hex quad", jsonError(6, "Missing hex digit in quad")),
          jsonError(6, "Broken unicode character",
                    jsonError(6, "Missing hex quad", jsonError(6, "Missing hex digit in quad")))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Error returned = c.fail();
        // The same facade serves all the cases, so an exact match also proves that the chain of
        // the case before was dropped.
        EXPECT_EQ(json.errorTrace(), c.trace);
        EXPECT_EQ(returned, c.trace.back());
        EXPECT_EQ(jsontest::chainOf(returned), c.trace) << "the returned error leads back to the first";
    }
}

// The second argument lets a scalar stand at the top level, which the fragment calls allow without
// it. Without permission both directions answer with code 4.
TEST(JXJSON, scalarsOnlyWhenAllowed) {
    JXJSON json;
    EXPECT_EQ(json.objectWithString("1").error().code, 4);
    EXPECT_EQ(json.objectWithString("1", true).valueOr(Null{}), dec("1"));
    // The fallback is true, so a failed parse could not be mistaken for a parsed null.
    EXPECT_EQ(json.fragmentWithString("null").valueOr(true), Null{});
    // Permitting scalars does not help when there is no text at all: that is code 12, not 4.
    EXPECT_EQ(json.objectWithString(std::nullopt, true).error().code, 12);

    EXPECT_EQ(json.stringWithObject("x").error().code, 4);
    EXPECT_EQ(json.stringWithObject("x", true).valueOr(""), "\"x\"");
    EXPECT_EQ(json.stringWithFragment(false).valueOr(""), "false");
    EXPECT_EQ(json.stringWithObject(Array{1}).valueOr(""), "[1]");
}

TEST(JXJSON, settingsReachBothParts) {
    JXJSON json;
    EXPECT_EQ(json.maxDepth(), 512u);
    // With a limit of 1 a flat list fits and a list inside a list does not. The parser and the
    // writer both have to refuse the latter with code 7.
    json.setMaxDepth(1);
    EXPECT_EQ(json.maxDepth(), 1u);
    EXPECT_FALSE(json.objectWithString("[[1]]"));
    EXPECT_EQ(json.errorTrace().front(), jsonError(7, "Nested too deep"));
    // A list of one list, spelled so that no compiler reads it as a copy of the inner list.
    EXPECT_EQ(json.stringWithObject(Array{Value(Array{1})}).error().code, 7);

    json.setHumanReadable(true);
    json.setSortKeys(true);
    EXPECT_TRUE(json.humanReadable());
    EXPECT_TRUE(json.sortKeys());
    // The limit of 1 still holds here, and a flat object stays within it.
    EXPECT_EQ(json.stringWithObject(Dictionary{{"a", 1}}).valueOr(""), "{\n  \"a\" : 1\n}");
}

// A failure gives Null and exactly one log line, a success logs nothing. A scalar such as 1 counts
// as a failure here.
TEST(JXJSONCategories, jsonValueGivesObjectsOrNullAndLogsWhy) {
    {
        LogCapture capture;
        EXPECT_EQ(JSONValue(R"({"status":200})"), (Dictionary{{"status", dec("200")}}));
        EXPECT_TRUE(capture.lines().empty());
    }
    struct Case {
        const char* text;
        // Quotes inside a logged error carry a backslash, so each expected text contains backslash
        // and quote together, whether spelled raw or escaped.
        const char* logged;
    } cases[] = {
        {"[1,]", R"(-JSONValue failed. Error trace is: (
    "Error Domain=JXJSONErrorDomain Code=9 \"Trailing comma disallowed in array\""
))"},
        {"1", "Code=4 \\\"Valid fragment, but not JSON\\\""},
        {"<html>", "Code=3 \\\"Unrecognised leading character\\\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture capture;
        EXPECT_EQ(JSONValue(c.text), Null{});
        // Checked with ASSERT because the message below reads the first line.
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_TRUE(capture.contains(c.logged)) << capture.lines()[0];
    }
}

TEST(JXJSONCategories, otherOperationsLogTheirOwnName) {
    struct Case {
        const char* name;
        // A bare string is enough to make JSONRepresentation fail, but JSONFragment accepts one,
        // so that case needs a date.
        std::function<bool()> fails;
        const char* logged;
    } cases[] = {
        {"fragment value", [] { return !JSONFragmentValue("[1,]"); },
         "-JSONFragmentValue failed. Error trace is: "},
        {"representation", [] { return !JSONRepresentation("x"); },
         "-JSONRepresentation failed. Error trace is: "},
        {"fragment", [] { return !JSONFragment(Date(0)); }, "-JSONFragment failed. Error trace is: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        EXPECT_TRUE(c.fails());
        ASSERT_EQ(capture.lines().size(), 1u);
        // A reverse search limited to position 0 finds the text only at the very start of the
        // line, so this is a prefix check.
        EXPECT_EQ(capture.lines()[0].rfind(c.logged, 0), 0u) << capture.lines()[0];
    }
    LogCapture capture;
    EXPECT_EQ(JSONFragmentValue(" 2.5 ").valueOr(Null{}), dec("2.5"));
    EXPECT_EQ(JSONRepresentation(Array{"a"}).valueOr(""), R"(["a"])");
    EXPECT_EQ(JSONFragment("a").valueOr(""), R"("a")");
    EXPECT_TRUE(capture.lines().empty());
}

// The facade's own trace is a property as well: its observers hear when a failure takes over the
// failing part's trace.
TEST(JXJSON, observersOfTheFacadesTraceHearTheFailuresTrace) {
    JXJSON json;
    std::vector<Trace> heard;
    (void)json.addErrorTraceObserver([&](const JXJsonBase& part) { heard.push_back(traceOf(part)); });
    ASSERT_FALSE(json.objectWithString("[1,]"));
    // Told once, with the trace already complete. A parser used directly tells its observers twice
    // for this text, first of the emptied trace and then of the error.
    EXPECT_EQ(heard, (std::vector<Trace>{{{9, "Trailing comma disallowed in array"}}}));
}
