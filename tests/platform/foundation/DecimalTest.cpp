/*
 * Checks that decimal text is parsed, held and printed without loss, and that what cannot be held
 * exactly is refused rather than rounded. The cases sit around the limits of the representation:
 * 38 significant digits and an exponent from -128 to 127.
 */
#include "platform/foundation/Decimal.h"

#include <gtest/gtest.h>
#include <string>

using namespace platform;

TEST(Decimal, TextRoundTripsExactly) {
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"12.5", "12.5"},
        {"1.500", "1.5"},
        {"100", "100"},
        {"1e3", "1000"},
        {"-0.001", "-0.001"},
        {"10.05", "10.05"},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        {"0.12345678901234567890123456789012345678", "0.12345678901234567890123456789012345678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto d = Decimal::fromString(c.text);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->toString(), c.printed);
        // Printing normalises the text (1.500 gives 1.5, -0 gives 0), so the value is compared
        // after a second parse.
        EXPECT_EQ(Decimal::fromString(d->toString()), d);
    }
}

TEST(Decimal, RejectsWhatDoesNotFit) {
    // The long number has 39 digits, one more than the longest accepted above.
    const char* bad[] = {"",       "-",    ".5",    "5.",
                         "1e",     "abc",  "1.2.3", "123456789012345678901234567890123456789",
                         "1e-200", "1e200"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Decimal::fromString(text).has_value());
    }
}

TEST(Decimal, EdgesOfTheExponentRange) {
    auto small = Decimal::fromString("1e-128");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->exponent(), -128);
    // An exponent of 160 is 33 above the limit, so 33 zeros go into the mantissa, which has room
    // for them. 1e200 would need 73 and is refused.
    auto large = Decimal::fromString("1e160");
    ASSERT_TRUE(large) << "extra zeros move into the mantissa";
    EXPECT_EQ(large->exponent(), 127);
    EXPECT_EQ(Decimal::fromString(large->toString()), large);
    EXPECT_EQ(Decimal::fromInteger(INT64_MIN).toInt64(), INT64_MIN);
    // One more than the largest int64_t, so there is no result.
    EXPECT_FALSE(Decimal::fromString("9223372036854775808")->toInt64());
    EXPECT_DOUBLE_EQ(Decimal::fromString("2.5e-3")->toDouble(), 0.0025);
}

TEST(Decimal, LongExponentsAndFractionsStayExact) {
    // A fraction with many leading zeros offsets a long exponent: the sum must not saturate early.
    std::string tiny = "0." + std::string(100000, '0') + "1e100001";
    EXPECT_EQ(Decimal::fromString(tiny), Decimal::fromInteger(1));
    std::string trailing = "25" + std::string(100, '0') + "e-100";
    EXPECT_EQ(Decimal::fromString(trailing), Decimal::fromInteger(25));
    EXPECT_FALSE(Decimal::fromString("1e99999999999999999999999999"));
    // Zero stays zero under any exponent, so the one that is refused for 1 is accepted here.
    EXPECT_EQ(Decimal::fromString("0e99999999999999999999999999"), Decimal());
    EXPECT_FALSE(Decimal::fromString("1e+"));
}

TEST(Decimal, WidestMantissasPrintEveryDigit) {
    // Two of these are 2^64 and the number just below it, on either side of what 64 bits hold;
    // others have long runs of inner zeros that must not be dropped.
    const char* cases[] = {
        "99999999999999999999999999999999999999",
        "-10000000000000000000000000000000000001",
        "18446744073709551616",
        "18446744073709551615",
        "1000000000000000000.000000000000000001",
        "-0.00000000000000000000000000000000000001",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        auto d = Decimal::fromString(text);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->toString(), text);
    }
}
