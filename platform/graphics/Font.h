#pragma once

// A font of the DejaVu Sans family in a size (points) and a weight. Every machine that runs the
// toolkit has the same DejaVu files, so a text measures the same everywhere, which the text dump
// and the layout tests rely on.

#include "platform/graphics/Geometry.h"

#include <string>
#include <string_view>

namespace platform {

enum class FontWeight { Regular, Bold };

struct Font {
    double size = 17.0;
    FontWeight weight = FontWeight::Regular;

    static Font systemFontOfSize(double size) { return {size, FontWeight::Regular}; }
    static Font boldSystemFontOfSize(double size) { return {size, FontWeight::Bold}; }

    static constexpr const char* kFamily = "DejaVu Sans";

    // Width of the widest line and height of all lines; lines are separated by '\n'.
    Size measure(std::string_view text) const;
    // The text broken into lines that fit `width`: at its own line breaks, then between words
    // (runs of blanks become one). A word wider than `width` stands alone on its line.
    std::string wrapped(std::string_view text, double width) const;
    // Loads the fonts for the run (once); at exit their caches are given back. Whoever draws
    // text without measuring it first calls this.
    static void loadFonts();
    double lineHeight() const;
    double ascent() const;

    bool operator==(const Font&) const = default;
};

} // namespace platform
