/*
 * Pins how a Value keeps its kinds apart, reads as a number, copies its containers and describes
 * itself as text.
 */
#include "platform/foundation/Value.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

TEST(Value, BooleansStayApartFromNumbers) {
    Value yes = true;
    Value one = 1;
    EXPECT_TRUE(yes.isBoolean());
    EXPECT_FALSE(yes.isNumber());
    EXPECT_TRUE(one.isNumber());
    EXPECT_NE(yes, one);
    EXPECT_EQ(yes.integerValue(), 1);
    EXPECT_TRUE(one.boolValue());
}

TEST(Value, NumericReadingClampsInsteadOfOverflowing) {
    struct Case {
        const char* name;
        Value value;
        int64_t expected;
    } cases[] = {
        {"real", Value(3.9), 3},
        {"negative real", Value(-3.9), -3},
        {"huge real", Value(1e300), INT64_MAX},
        {"tiny real", Value(-1e300), INT64_MIN},
        {"nan", Value(std::nan("")), 0},
        {"string", Value("12"), -1},
        {"decimal", Value(*Decimal::fromString("42.7")), 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The -1 passed in is the fallback for a value with no numeric reading. The string "12"
        // gives it, so text is not parsed, while NaN counts as a number and gives 0.
        EXPECT_EQ(c.value.integerValue(-1), c.expected);
    }
}

TEST(Value, ContainersCopyAndChangeInPlace) {
    Value settings = Dictionary{{"isMetric", true}, {"weight", 70.5}};
    // Taken before the key is added, so the lookup in the copy shows that the two share no storage
    // a change could reach.
    Value copy = settings;
    settings.asDictionary()["name"] = "Ann";
    ASSERT_NE(settings.find("name"), nullptr);
    EXPECT_EQ(copy.find("name"), nullptr);
    EXPECT_EQ(settings.find("weight")->asReal(), 70.5);
    // Looking up a key in something other than a dictionary gives null and is no error.
    EXPECT_EQ(Value(42).find("x"), nullptr);
}

TEST(Value, DescriptionPrintsLikeThePlatform) {
    struct Case {
        const char* name;
        Value value;
        const char* expected;
    } cases[] = {
        {"null", Null{}, "<null>"},
        {"bool", true, "1"},
        {"integer", -17, "-17"},
        {"real", 0.1, "0.1"},
        {"string", "a b", "a b"},
        {"date", Date(0), "2001-01-01 00:00:00 +0000"},
        {"data", Data{1, 2, 0xab, 0xcd, 0xef}, "<0102abcd ef>"},
        {"array", Array{1, "two words", Array{}}, "(\n    1,\n    \"two words\",\n        (\n    )\n)"},
        {"dictionary", Dictionary{{"b", 2}, {"a key", "x"}}, "{\n    \"a key\" = x;\n    b = 2;\n}"},
    };
    // A text with a space is quoted only inside a container, bytes are grouped in fours, and "a
    // key" prints before b although it was given second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.description(), c.expected);
    }
}
