/*
 * Measures, wraps and bounds text with cairo on a small context shared by the whole run. Each
 * measuring method first selects its own font there, because the context still holds the previous
 * caller's. Wrapping builds on the measuring methods, and line positions follow the same ascent
 * and line height steps as text drawing. The first use also registers the clean-up at exit.
 */
#include "platform/graphics/Font.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLines.h"

#include <algorithm>
#include <cairo.h>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <optional>
#include <sstream>
#include <string>

namespace platform {

namespace {

cairo_surface_t* g_scratchSurface = nullptr;
cairo_t* g_scratch = nullptr;

// Fonts stay loaded for the whole run; at exit cairo's and fontconfig's caches are given back so
// that the leak checker sees a clean process.
void releaseFonts() {
    // The order matters: cairo's objects must be gone before its static data is reset, and cairo's
    // font caches hold fontconfig data, so FcFini comes last.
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
        // Inside the branch, so that the release is registered when the context is created and not
        // at each call.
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

// Width comes from the advances, which include spaces at a line's end and may differ from the
// visible ink.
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

Rect Font::inkBounds(std::string_view text, double width, TextAlignment alignment) const {
    cairo_t* cr = scratch();
    selectFont(cr, *this);
    // The glyphs as drawn, not as the scratch surface's hinting rounds them to whole points.
    cairo_font_options_t* hinted = cairo_font_options_create();
    // The current options are kept and put back at the end; otherwise later calls to measure and
    // lineHeight would run without hinting and give different sizes.
    cairo_get_font_options(cr, hinted);
    cairo_font_options_t* exact = cairo_font_options_copy(hinted);
    cairo_font_options_set_hint_metrics(exact, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(exact, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, exact);
    cairo_font_options_destroy(exact);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    // Starts without a value, since an empty rectangle would pull the union towards the origin.
    std::optional<Rect> ink;
    double baseline = font.ascent;
    for (const auto& line : splitLines(text)) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, line.c_str(), &extents);
        double x = 0.0;
        if (alignment == TextAlignment::Center)
            x = (width - extents.x_advance) / 2.0;
        else if (alignment == TextAlignment::Right)
            x = width - extents.x_advance;
        // A line of spaces has no ink and is left out, but still moves the baseline down.
        if (extents.width > 0.0 && extents.height > 0.0) {
            // Bearings lead from the pen position to the ink, and upwards is negative: baseline
            // 16, bearing -12 and height 12 give ink from 4 to 16.
            const Rect glyphs{x + extents.x_bearing, baseline + extents.y_bearing, extents.width,
                              extents.height};
            if (ink) {
                const double left = std::min(ink->x(), glyphs.x()), top = std::min(ink->y(), glyphs.y());
                ink = Rect{left, top, std::max(ink->maxX(), glyphs.maxX()) - left,
                           std::max(ink->maxY(), glyphs.maxY()) - top};
            } else {
                ink = glyphs;
            }
        }
        baseline += font.height;
    }
    cairo_set_font_options(cr, hinted);
    cairo_font_options_destroy(hinted);
    // Text without any ink yields a zero rectangle at the origin.
    return ink.value_or(Rect{});
}

// Fills lines greedily, paragraph by paragraph. If two words fit, "aa bb cc" gives "aa bb" and
// "cc". Reading by words turns runs of blanks into one space and drops leading ones.
std::vector<std::string> Font::wrap(std::string_view text, double width) const {
    std::vector<std::string> lines;
    std::istringstream paragraphs{std::string(text)};
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
        std::istringstream words(paragraph);
        std::string line;
        for (std::string word; words >> word;) {
            const std::string longer = line.empty() ? word : line + " " + word;
            // By advances and by ink both: a last glyph can reach past its advance, and past the
            // edge of a line that fits by advances alone.
            if (!line.empty() && (measure(longer).width > width ||
                                  inkBounds(longer, width, TextAlignment::Left).width() > width)) {
                lines.push_back(line);
                line = word;
            } else {
                line = longer;
            }
        }
        // Adds the paragraph's last line; a blank paragraph adds an empty one, which keeps the
        // gap.
        lines.push_back(line);
    }
    // Empty text has no paragraphs but still gives one empty line.
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

// Joins the lines with '\n', where measure and drawText break them again.
std::string Font::wrapped(std::string_view text, double width) const {
    const std::vector<std::string> lines = wrap(text, width);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i == 0 ? "" : "\n") + lines[i];
    return out;
}

// The distance from one baseline to the next, which is not simply ascent plus descent, as a font
// may ask for extra space.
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
