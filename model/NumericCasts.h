#pragma once

// Float-to-integer conversions that are defined for every input. A plain cast of a value outside
// the target's range (or of NaN) is undefined behaviour, and stored files, sensors and user input
// can all deliver such values, so the records and units convert through these.

#include <cstdint>
#include <limits>

// Truncates toward zero into [0, UINT32_MAX]; negative values and NaN give 0.
inline uint32_t truncateToUInt32(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= 4294967296.0)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

// Truncates toward zero into the signed 32-bit range; NaN gives 0.
inline int32_t truncateToInt32(double value) {
    if (value != value) // NaN
        return 0;
    if (value >= 2147483648.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483649.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Narrows to float; finite values beyond the float range become infinities instead of the
// undefined result a plain conversion would give.
inline float narrowToFloat(double value) {
    if (value > static_cast<double>(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (value < -static_cast<double>(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Totals of stored figures stop at the largest value instead of wrapping round to a small count or
// growing into infinity. The float sum rounds exactly as a float addition does.
inline uint32_t saturatingAdd(uint32_t a, uint32_t b) {
    return b > std::numeric_limits<uint32_t>::max() - a ? std::numeric_limits<uint32_t>::max() : a + b;
}

inline float saturatingAdd(float a, float b) {
    const double sum = static_cast<double>(a) + static_cast<double>(b);
    const double largest = std::numeric_limits<float>::max();
    return static_cast<float>(sum > largest ? largest : sum < -largest ? -largest : sum);
}
