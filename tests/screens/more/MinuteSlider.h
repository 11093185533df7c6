#pragma once

// Sliders whose value is stored as whole minutes: the value truncated toward zero, whatever range
// the slider is given (no cap of its own); a value no unsigned holds is stored as 0 or the largest.
// Each case slides, then checks the stored minutes and the label that shows them.

#include "platform/ui/Slider.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

inline void expectSlidesStoredAsWholeMinutes(platform::Slider& slider,
                                             const std::function<uint32_t()>& stored,
                                             const std::function<std::string()>& shown) {
    const float low = slider.minimumValue(), high = slider.maximumValue();
    const float inf = std::numeric_limits<float>::infinity();
    const uint32_t most = std::numeric_limits<uint32_t>::max();
    const struct {
        float min, max, slide;
        uint32_t minutes;
    } cases[] = {
        {low, high, high, uint32_t(high)}, // the interface's top
        {0.0f, high, 0.99f, 0},
        {low, 5000.0f, 2000.7f, 2000}, // a range past the interface's
        {low, 1e10f, 1e10f, most},     // past what an unsigned holds
        {low, inf, inf, most},
        {-5.0f, high, -3.5f, 0},
        {-5.0f, high, -0.5f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slide);
        slider.setMinimumValue(c.min);
        slider.setMaximumValue(c.max);
        slider.userSlide(c.slide);
        EXPECT_EQ(stored(), c.minutes);
        EXPECT_EQ(shown(), std::to_string(c.minutes) + " min");
    }
    slider.setMinimumValue(low);
    slider.setMaximumValue(high);
}
