#pragma once

// The values a stored number may take, one range for each, in one place: the settings file's
// reader calls a value outside damage and does not use it, so its writer and every picker that
// sets the value keep to the same range, and what one stores the other reads back.

#include <cmath>
#include <limits>

struct StoredRange {
    double lowest = -std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::max();

    // The float nearest `value` that the range holds, as the reader compares it: 0.01f lies
    // below 0.01, so the step above it is taken. NaN stays NaN, for the reader to refuse.
    float nearest(float value) const {
        if (value < lowest) {
            value = static_cast<float>(lowest);
            if (value < lowest)
                value = std::nextafter(value, std::numeric_limits<float>::infinity());
        } else if (value > highest) {
            value = static_cast<float>(highest);
            if (value > highest)
                value = std::nextafter(value, -std::numeric_limits<float>::infinity());
        }
        return value;
    }
};

constexpr StoredRange kStride{0.01, 5.0};        // metres; distance is steps times stride
constexpr StoredRange kBodyLength{0.01, 5.0};    // metres: chest, waist, hips
constexpr StoredRange kIdealLength{0.0, 5.0};    // metres, 0 when not chosen
constexpr StoredRange kBodyWeight{1.0, 1000.0};  // kilograms
constexpr StoredRange kIdealWeight{0.0, 1000.0}; // kilograms, 0 when not chosen
constexpr StoredRange kAge{0.0, 150.0};          // years, 0 when not set
constexpr StoredRange kHeight{0.0, 3.0};         // metres, 0 when not set
