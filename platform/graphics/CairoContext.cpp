#include "platform/graphics/CairoContext.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLines.h"

#include <cairo.h>

namespace platform {

namespace {
// The platform's default shadow colour: black at one third.
constexpr Color kShadowColor{0.0, 0.0, 0.0, 1.0 / 3.0};
} // namespace

CairoContext::CairoContext(Bitmap& bitmap) : m_cr(cairo_create(bitmap.surface())) {
    cairo_scale(m_cr, bitmap.scale(), bitmap.scale());
    cairo_set_line_width(m_cr, 1.0);
}

CairoContext::~CairoContext() {
    cairo_destroy(m_cr);
}

void CairoContext::saveState() {
    cairo_save(m_cr);
    m_saved.push_back(m_state);
}

void CairoContext::restoreState() {
    if (m_saved.empty())
        return;
    cairo_restore(m_cr);
    m_state = m_saved.back();
    m_saved.pop_back();
}

void CairoContext::translate(double dx, double dy) {
    cairo_translate(m_cr, dx, dy);
}

void CairoContext::rotate(double radians) {
    cairo_rotate(m_cr, radians);
}

void CairoContext::setAlpha(double alpha) {
    m_state.alpha = alpha;
}

void CairoContext::clipToRect(const Rect& rect) {
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(m_cr);
}

void CairoContext::setFillColor(const Color& color) {
    m_state.fill = color;
}
void CairoContext::setStrokeColor(const Color& color) {
    m_state.stroke = color;
}
void CairoContext::setLineWidth(double width) {
    cairo_set_line_width(m_cr, width);
}

void CairoContext::setLineCap(LineCap cap) {
    cairo_set_line_cap(m_cr, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                             : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
}

void CairoContext::setLineJoin(LineJoin join) {
    cairo_set_line_join(m_cr, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                              : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
}

void CairoContext::setShouldAntialias(bool antialias) {
    cairo_set_antialias(m_cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CairoContext::setShadow(Size offset, double) {
    m_state.shadow = true;
    m_state.shadowOffset = offset;
}

void CairoContext::setSource(const Color& color) {
    cairo_set_source_rgba(m_cr, color.red, color.green, color.blue, color.alpha * m_state.alpha);
}

void CairoContext::paintCurrentPath(const Color& color, bool fill) {
    if (m_state.shadow) {
        cairo_path_t* path = cairo_copy_path(m_cr);
        cairo_save(m_cr);
        cairo_translate(m_cr, m_state.shadowOffset.width, m_state.shadowOffset.height);
        cairo_new_path(m_cr);
        cairo_append_path(m_cr, path);
        setSource(kShadowColor);
        fill ? cairo_fill(m_cr) : cairo_stroke(m_cr);
        cairo_restore(m_cr);
        cairo_new_path(m_cr);
        cairo_append_path(m_cr, path);
        cairo_path_destroy(path);
    }
    setSource(color);
    fill ? cairo_fill(m_cr) : cairo_stroke(m_cr);
}

void CairoContext::fillRect(const Rect& rect) {
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, rect.x(), rect.y(), rect.width(), rect.height());
    paintCurrentPath(m_state.fill, true);
}

void CairoContext::strokeRect(const Rect& rect) {
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, rect.x(), rect.y(), rect.width(), rect.height());
    paintCurrentPath(m_state.stroke, false);
}

void CairoContext::beginPath() {
    cairo_new_path(m_cr);
}
void CairoContext::moveTo(double x, double y) {
    cairo_move_to(m_cr, x, y);
}
void CairoContext::lineTo(double x, double y) {
    cairo_line_to(m_cr, x, y);
}

void CairoContext::addArc(double cx, double cy, double radius, double startAngle, double endAngle,
                          bool clockwise) {
    // With y pointing down, cairo's positive direction is the clockwise one on screen.
    if (clockwise)
        cairo_arc(m_cr, cx, cy, radius, startAngle, endAngle);
    else
        cairo_arc_negative(m_cr, cx, cy, radius, startAngle, endAngle);
}

void CairoContext::closePath() {
    cairo_close_path(m_cr);
}

void CairoContext::addPath(const Path& path) {
    for (const auto& e : path.elements()) {
        switch (e.kind) {
        case Path::Kind::MoveTo:
            moveTo(e.point.x, e.point.y);
            break;
        case Path::Kind::LineTo:
            lineTo(e.point.x, e.point.y);
            break;
        case Path::Kind::Arc:
            addArc(e.point.x, e.point.y, e.radius, e.startAngle, e.endAngle, e.clockwise);
            break;
        case Path::Kind::Close:
            closePath();
            break;
        }
    }
}

void CairoContext::fillPath() {
    paintCurrentPath(m_state.fill, true);
}
void CairoContext::strokePath() {
    paintCurrentPath(m_state.stroke, false);
}

void CairoContext::drawText(std::string_view text, const Rect& rect, const Font& font,
                            TextAlignment alignment) {
    Font::loadFonts();
    cairo_save(m_cr);
    cairo_select_font_face(m_cr, Font::kFamily, CAIRO_FONT_SLANT_NORMAL,
                           font.weight == FontWeight::Bold ? CAIRO_FONT_WEIGHT_BOLD
                                                           : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(m_cr, font.size);
    cairo_font_extents_t fontExtents;
    cairo_font_extents(m_cr, &fontExtents);
    setSource(m_state.fill);
    double baseline = rect.y() + fontExtents.ascent;
    for (const auto& line : splitLines(text)) {
        cairo_text_extents_t extents;
        cairo_text_extents(m_cr, line.c_str(), &extents);
        double x = rect.x();
        if (alignment == TextAlignment::Center)
            x += (rect.width() - extents.x_advance) / 2.0;
        else if (alignment == TextAlignment::Right)
            x += rect.width() - extents.x_advance;
        cairo_move_to(m_cr, x, baseline);
        cairo_show_text(m_cr, line.c_str());
        baseline += fontExtents.height;
    }
    cairo_new_path(m_cr);
    cairo_restore(m_cr);
}

void CairoContext::drawImage(const Image& image, const Rect& rect) {
    Size size = image.size();
    if (size.width <= 0.0 || size.height <= 0.0)
        return;
    // Scaling to an empty rectangle is a singular matrix, which would put the context in an error
    // state that silently drops everything drawn after it (a progress bar's empty fill).
    if (!(rect.width() > 0.0) || !(rect.height() > 0.0))
        return;
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_translate(m_cr, rect.x(), rect.y());
    cairo_scale(m_cr, rect.width() / size.width, rect.height() / size.height);
    cairo_set_source_surface(m_cr, image.surface(), 0, 0);
    cairo_paint_with_alpha(m_cr, m_state.alpha);
    cairo_restore(m_cr);
}

} // namespace platform
