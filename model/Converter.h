#pragma once

// Unit conversions between what the records store (kilograms, metres, kilometres) and what the
// screens show in imperial units, plus the rounding the displays use. Single precision throughout,
// like the stored figures, so a value shown and a value stored agree to the last bit.

#include <cstdint>

class Converter {
public:
    static float gramsToOunces(float grams);
    static float ouncesToGrams(float ounces);
    static float ouncesToPounds(float ounces);
    static float poundsToOunces(float pounds);
    static float kgsToPounds(float kgs);
    static float poundsToKgs(float pounds);
    static float kgsToOunces(float kgs);
    static float ouncesToKgs(float ounces);
    // Whole pounds, and the ounces left over after them (0 to 15): "22 lb 0 oz".
    static uint32_t poundsPartKgs(float kgs);
    static uint32_t ouncesPartKgs(float kgs);
    static float kmsToMiles(float kms);
    static float milesToKms(float miles);
    static float feetsToMeters(float feet);
    static float metersToFeets(float meters);
    static float metersToInches(float meters);
    static float inchesToMeters(float inches);
    static float feetsToInches(float feet);
    static float inchesToFeets(float inches);
    static float feetsToMiles(float feet);
    static float milesToFeets(float miles);

    // Half away from zero to the given number of decimals; NaN gives 0.
    static float roundUp(float value, uint32_t precision);
};
