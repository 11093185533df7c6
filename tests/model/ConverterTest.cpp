/*
 * Checks Converter's rounding, its split of kilograms into pounds and ounces, and its unit
 * conversions against tables of inputs and expected results. The tests loop over their rows under
 * SCOPED_TRACE, so a failure says which row broke. Beside ordinary values the rows hold NaN,
 * infinity, negative and huge floats, because casting a float that an integer type can't hold is
 * undefined in C++ and the results here must still be fixed numbers.
 */
#include "model/Converter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// 2.375 and 2.5 are exact in binary, so they are true ties: 2.375 times 100 is 237.5, which goes
// to 238 and back to 2.38. Rounding half to even would give 2 for 2.5.
TEST(ConverterTest, roundUpRoundsHalfAwayFromZero) {
    struct Case {
        const char* name;
        float value;
        uint32_t precision;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"two decimals round up", 2.375f, 2, 2.38f},
        {"half rounds up", 2.5f, 0, 3.0f},
        {"negative half rounds down", -2.5f, 0, -3.0f},
        {"below half of the last decimal", 0.004f, 2, 0.0f},
        {"zero", 0.0f, 3, 0.0f},
        {"NaN", nan, 2, 0.0f},
        {"above the unsigned range saturates", 1e20f, 0, 4294967295.0f},
        {"far below the signed range saturates", -1e20f, 0, -2147483648.0f},
        {"infinity saturates", std::numeric_limits<float>::infinity(), 0, 4294967295.0f},
        // A precision past the float range must neither hang nor produce garbage.
        {"absurd precision", 1.5f, 4000000000u, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(Converter::roundUp(c.value, c.precision), c.expected);
    }
}

TEST(ConverterTest, poundsAndOuncesParts) {
    struct Case {
        float kgs;
        uint32_t pounds;
        uint32_t ounces;
    };
    // Both parts are cut, not rounded: 1 kg is 2.2046 lb, so 2 pounds, and the remaining 0.2046
    // times 16 is 3.27, so 3 ounces.
    const Case cases[] = {
        {10.0f, 22, 0}, // 22.046 lb = 22 lb 0.74 oz
        {1.0f, 2, 3},   {0.0f, 0, 0}, {-5.0f, 0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kgs);
        EXPECT_EQ(Converter::poundsPartKgs(c.kgs), c.pounds);
        EXPECT_EQ(Converter::ouncesPartKgs(c.kgs), c.ounces);
    }
    // Absurd weights saturate instead of wrapping around.
    EXPECT_EQ(Converter::poundsPartKgs(1e30f), std::numeric_limits<uint32_t>::max());
    EXPECT_LE(Converter::ouncesPartKgs(1e30f), 15u);
}

TEST(ConverterTest, conversionsUseTheirConstantsBothWays) {
    struct Pair {
        const char* name;
        float (*there)(float);
        float (*back)(float);
        float one; // what 1 unit converts to
    };
    const Pair pairs[] = {
        {"grams and ounces", Converter::gramsToOunces, Converter::ouncesToGrams, 0.03527396f},
        {"ounces and pounds", Converter::ouncesToPounds, Converter::poundsToOunces, 1.0f / 16.0f},
        {"kilograms and pounds", Converter::kgsToPounds, Converter::poundsToKgs, 2.2046225f},
        {"kilograms and ounces", Converter::kgsToOunces, Converter::ouncesToKgs, 35.27396f},
        {"kilometres and miles", Converter::kmsToMiles, Converter::milesToKms, 1.0f / 1.609344f},
        {"feet and metres", Converter::feetsToMeters, Converter::metersToFeets, 0.3048f},
        {"metres and inches", Converter::metersToInches, Converter::inchesToMeters, 1.0f / 0.0254f},
        {"feet and inches", Converter::feetsToInches, Converter::inchesToFeets, 12.0f},
        {"feet and miles", Converter::feetsToMiles, Converter::milesToFeets, 1.0f / 5280.0f},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.name);
        // The round trip below would also pass with two wrong constants that cancel out, so the
        // factor itself is checked first.
        EXPECT_FLOAT_EQ(p.there(1.0f), p.one);
        for (float value : {0.0f, 1.0f, 72.5f, 1234.5f})
            EXPECT_FLOAT_EQ(p.back(p.there(value)), value);
    }
}

} // namespace
