/*
 * Converts between metric and imperial units by multiplying or dividing by fixed factors, and
 * rounds figures for display. Opposite conversions share one constant, so the two directions
 * cannot drift apart, though rounding may cost the last bit on a round trip. Kilograms reach
 * ounces by way of pounds, and the whole pounds and leftover ounces are built on those same steps.
 */
#include "model/Converter.h"

#include "model/NumericCasts.h"

#include <cmath>

namespace {
constexpr double kOuncesPerGram = 0.03527396194958;
constexpr float kPoundsPerKg = 2.2046225f;
constexpr float kKmsPerMile = 1.609344f;
constexpr float kMetersPerFoot = 0.3048f;
constexpr float kMetersPerInch = 0.0254f;
} // namespace

float Converter::gramsToOunces(float grams) {
    return static_cast<float>(double(grams) * kOuncesPerGram);
}
float Converter::ouncesToGrams(float ounces) {
    return static_cast<float>(double(ounces) / kOuncesPerGram);
}
float Converter::ouncesToPounds(float ounces) {
    return ounces / 16.0f;
}
float Converter::poundsToOunces(float pounds) {
    return pounds * 16.0f;
}
float Converter::kgsToPounds(float kgs) {
    return kgs * kPoundsPerKg;
}
float Converter::poundsToKgs(float pounds) {
    return pounds / kPoundsPerKg;
}
float Converter::kgsToOunces(float kgs) {
    return kgsToPounds(kgs) * 16.0f;
}
float Converter::ouncesToKgs(float ounces) {
    return poundsToKgs(ounces / 16.0f);
}

uint32_t Converter::poundsPartKgs(float kgs) {
    return truncateToUInt32(kgsToPounds(kgs));
}

// Truncates total ounces and total pounds separately, then takes off 16 ounces for each whole
// pound: 1 kg is 35.27 oz and 2.20 lb, so 35 - 32 leaves 3.
uint32_t Converter::ouncesPartKgs(float kgs) {
    const int64_t ounces = truncateToUInt32(kgsToOunces(kgs));
    const int64_t pounds = truncateToUInt32(kgsToPounds(kgs));
    // Both wholes saturate for absurd weights; never let that wrap into a huge remainder.
    const int64_t rest = ounces - 16 * pounds;
    return rest > 0 ? static_cast<uint32_t>(rest < 16 ? rest : 15) : 0;
}

float Converter::kmsToMiles(float kms) {
    return kms / kKmsPerMile;
}
float Converter::milesToKms(float miles) {
    return miles * kKmsPerMile;
}
float Converter::feetsToMeters(float feet) {
    return feet * kMetersPerFoot;
}
float Converter::metersToFeets(float meters) {
    return meters / kMetersPerFoot;
}
float Converter::metersToInches(float meters) {
    return meters / kMetersPerInch;
}
float Converter::inchesToMeters(float inches) {
    return inches * kMetersPerInch;
}
float Converter::feetsToInches(float feet) {
    return feet * 12.0f;
}
float Converter::inchesToFeets(float inches) {
    return inches / 12.0f;
}
float Converter::feetsToMiles(float feet) {
    return feet / 5280.0f;
}
float Converter::milesToFeets(float miles) {
    return miles * 5280.0f;
}

float Converter::roundUp(float value, uint32_t precision) {
    if (std::isnan(value))
        return 0.0f;
    float factor = 1.0f;
    // Stopping at infinity keeps a huge precision from looping billions of times; the division at
    // the end then gives zero.
    for (uint32_t i = 0; i < precision && !std::isinf(factor); ++i)
        factor *= 10.0f;
    const double scaled = static_cast<double>(value * factor);
    double whole;
    if (value >= 0.0f) {
        whole = std::trunc(scaled + 0.5);
        // Written as a negated test so that NaN, which zero times an infinite factor gives, is
        // capped too.
        if (!(whole < 4294967296.0))
            whole = 4294967295.0;
    } else {
        // The negative side has no documented bound; the signed 32-bit range mirrors the cap above.
        whole = std::trunc(scaled - 0.5);
        if (!(whole > -2147483648.0))
            whole = -2147483648.0;
    }
    // For 1.25 at one decimal, 12.5 + 0.5 truncates to 13 and 13 / 10 gives 1.3; -1.25 gives -1.3
    // in the same way.
    return static_cast<float>(whole) / factor;
}
