#pragma once

// A font of the DejaVu Sans family in a size (points) and a weight. Every machine that runs the
// toolkit has the same DejaVu files, so a text measures the same everywhere, which the text dump
// and the layout tests rely on.

#include "platform/graphics/Geometry.h"

#include <string_view>

namespace platform {

enum class FontWeight { Regular, Bold };
enum class TextAlignment; // GraphicsContext.h

struct Font {
    double size = 17.0;
    FontWeight weight = FontWeight::Regular;

    static Font systemFontOfSize(double size) { return {size, FontWeight::Regular}; }
    static Font boldSystemFontOfSize(double size) { return {size, FontWeight::Bold}; }

    static constexpr const char* kFamily = "DejaVu Sans";

    // Width of the widest line and height of all lines; lines are separated by '\n'.
    Size measure(std::string_view text) const;
    // Loads the fonts for the run (once); at exit their caches are given back. Whoever draws
    // text without measuring it first calls this.
    static void loadFonts();
    double lineHeight() const;
    double ascent() const;
    // The ink of `text` laid out as a text drawing lays it out in a box `width` wide at the
    // origin (first baseline at the ascent, lines at the line height, each aligned): the glyphs'
    // own extents, so a layout check can tell whether any of them leaves a view.
    Rect inkBounds(std::string_view text, double width, TextAlignment alignment) const;

    bool operator==(const Font&) const = default;
};

} // namespace platform
