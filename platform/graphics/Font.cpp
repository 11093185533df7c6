#include "platform/graphics/Font.h"

#include "platform/graphics/TextLines.h"

#include <algorithm>
#include <cairo.h>
#include <string>

namespace platform {

namespace {

// Measuring needs a cairo context but no pixels: one 1x1 scratch surface serves all calls,
// which run on the main thread.
cairo_t* scratch() {
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    static cairo_t* cr = cairo_create(surface);
    return cr;
}

void selectFont(cairo_t* cr, const Font& font) {
    cairo_select_font_face(cr, Font::kFamily, CAIRO_FONT_SLANT_NORMAL,
                           font.weight == FontWeight::Bold ? CAIRO_FONT_WEIGHT_BOLD
                                                           : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, font.size);
}

} // namespace

Size Font::measure(std::string_view text) const {
    cairo_t* cr = scratch();
    selectFont(cr, *this);
    double width = 0.0;
    auto lines = splitLines(text);
    for (const auto& line : lines) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, line.c_str(), &extents);
        width = std::max(width, extents.x_advance);
    }
    return {width, lineHeight() * static_cast<double>(lines.size())};
}

double Font::lineHeight() const {
    cairo_t* cr = scratch();
    selectFont(cr, *this);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    return extents.height;
}

double Font::ascent() const {
    cairo_t* cr = scratch();
    selectFont(cr, *this);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    return extents.ascent;
}

} // namespace platform
