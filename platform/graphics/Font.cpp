#include "platform/graphics/Font.h"

#include "platform/graphics/TextLines.h"

#include <algorithm>
#include <cairo.h>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <sstream>
#include <string>

namespace platform {

namespace {

cairo_surface_t* g_scratchSurface = nullptr;
cairo_t* g_scratch = nullptr;

// Fonts stay loaded for the whole run; at exit cairo's and fontconfig's caches are given back so
// that the leak checker sees a clean process.
void releaseFonts() {
    cairo_destroy(g_scratch);
    cairo_surface_destroy(g_scratchSurface);
    g_scratch = nullptr;
    cairo_debug_reset_static_data();
    FcFini();
}

// Measuring needs a cairo context but no pixels: one 1x1 scratch surface serves all calls,
// which run on the main thread.
cairo_t* scratch() {
    if (!g_scratch) {
        g_scratchSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        g_scratch = cairo_create(g_scratchSurface);
        std::atexit(releaseFonts);
    }
    return g_scratch;
}

void selectFont(cairo_t* cr, const Font& font) {
    cairo_select_font_face(cr, Font::kFamily, CAIRO_FONT_SLANT_NORMAL,
                           font.weight == FontWeight::Bold ? CAIRO_FONT_WEIGHT_BOLD
                                                           : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, font.size);
}

} // namespace

void Font::loadFonts() {
    scratch();
}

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

std::string Font::wrapped(std::string_view text, double width) const {
    std::string out;
    std::istringstream paragraphs{std::string(text)};
    bool first = true;
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
        std::istringstream words(paragraph);
        std::string line;
        for (std::string word; words >> word;) {
            const std::string longer = line.empty() ? word : line + " " + word;
            if (!line.empty() && measure(longer).width > width) {
                out += (first ? "" : "\n") + line;
                first = false;
                line = word;
            } else {
                line = longer;
            }
        }
        out += (first ? "" : "\n") + line;
        first = false;
    }
    return out;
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
