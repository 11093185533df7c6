#pragma once

// A colour as red, green, blue and alpha, each from 0.0 to 1.0, as the drawing calls take them.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Color {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    static constexpr Color whiteColor() { return {1.0, 1.0, 1.0, 1.0}; }
    static constexpr Color blackColor() { return {0.0, 0.0, 0.0, 1.0}; }
    static constexpr Color redColor() { return {1.0, 0.0, 0.0, 1.0}; }
    static constexpr Color greenColor() { return {0.0, 1.0, 0.0, 1.0}; }
    static constexpr Color blueColor() { return {0.0, 0.0, 1.0, 1.0}; }
    static constexpr Color grayColor() { return {0.5, 0.5, 0.5, 1.0}; }
    static constexpr Color clearColor() { return {0.0, 0.0, 0.0, 0.0}; }
    // Behind grouped tables and the forms laid out like them.
    static constexpr Color groupTableViewBackgroundColor() { return {0.77, 0.8, 0.84, 1.0}; }

    // "#rrggbb" when opaque, "#rrggbbaa" otherwise; the text dump and interface files use it.
    std::string hex() const;
    static std::optional<Color> fromHex(std::string_view text);

    bool operator==(const Color&) const = default;
};

} // namespace platform
