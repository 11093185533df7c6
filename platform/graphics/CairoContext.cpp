/*
 * Turns drawing calls into cairo operations on a bitmap's surface. Matrix, clip, path and line
 * settings go straight into the cairo context, while colours, alpha and shadow wait in m_state
 * until something is painted. Rectangles and built paths meet in paintCurrentPath, which lays down
 * the shadow first and then the shape. Text and images bypass it, so they take the alpha but no
 * shadow. Saving does not cover the current path, so a path must be built and painted with no
 * rectangle, text, image or clip call in between.
 */
#include "platform/graphics/CairoContext.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLines.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

// One pass of a box filter `2 * radius + 1` wide along a line of `count` values `step` apart;
// outside the line counts as empty.
void boxBlurLine(uint8_t* data, int count, ptrdiff_t step, int radius, std::vector<uint8_t>& line) {
    // The results overwrite `data`, but the window still has to subtract original values behind
    // it, so it reads from this copy.
    line.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        line[static_cast<size_t>(i)] = data[i * step];
    const int width = 2 * radius + 1;
    // A running sum makes the cost independent of the radius. With radius 1, the values 0 0 255 0
    // 0 become 0 85 85 85 0.
    int sum = 0;
    for (int i = 0; i <= radius && i < count; ++i)
        sum += line[static_cast<size_t>(i)];
    for (int i = 0; i < count; ++i) {
        // Adding half the width rounds to nearest; the sum is at most 255 * width, so the result
        // still fits a byte.
        data[i * step] = static_cast<uint8_t>((sum + width / 2) / width);
        if (i + radius + 1 < count)
            sum += line[static_cast<size_t>(i + radius + 1)];
        if (i - radius >= 0)
            sum -= line[static_cast<size_t>(i - radius)];
    }
}

// Three box passes each way come close to a Gaussian of the given deviation in pixels.
void gaussianBlur(cairo_surface_t* mask, double sigma) {
    // Three boxes of width w have a variance of (w * w - 1) / 4; solving for w and taking (w - 1)
    // / 2 gives the radius. A sigma of 2 gives 1.56, rounded to 2. Below about 0.87 the radius is
    // 0 and the mask stays sharp.
    const int radius = static_cast<int>(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0));
    if (radius < 1)
        return;
    // Cairo must finish its pending drawing before the bytes are touched directly, and be told
    // afterwards that they changed.
    cairo_surface_flush(mask);
    uint8_t* data = cairo_image_surface_get_data(mask);
    const int width = cairo_image_surface_get_width(mask);
    const int height = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    std::vector<uint8_t> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            boxBlurLine(data + y * stride, width, 1, radius, line);
        // Columns step by the stride, not the width, because cairo may pad the rows.
        for (int x = 0; x < width; ++x)
            boxBlurLine(data + x, height, stride, radius, line);
    }
    cairo_surface_mark_dirty(mask);
}

} // namespace

CairoContext::CairoContext(Bitmap& bitmap) : m_cr(cairo_create(bitmap.surface())), m_scale(bitmap.scale()) {
    // The scale sits at the bottom of the matrix, so later translations and line widths are in
    // points.
    cairo_scale(m_cr, bitmap.scale(), bitmap.scale());
    cairo_set_line_width(m_cr, 1.0);
}

CairoContext::~CairoContext() {
    cairo_destroy(m_cr);
}

// The two stacks move together: cairo keeps matrix, clip and line settings, m_saved keeps what
// cairo does not know about.
void CairoContext::saveState() {
    cairo_save(m_cr);
    m_saved.push_back(m_state);
}

void CairoContext::restoreState() {
    // An unmatched cairo_restore would put the context in a lasting error state, so a surplus call
    // is ignored.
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

// Replaces the earlier alpha instead of multiplying with it: setting 0.5 twice leaves 0.5.
void CairoContext::setAlpha(double alpha) {
    m_state.alpha = alpha;
}

void CairoContext::clipToRect(const Rect& rect) {
    // cairo_clip uses the whole current path, so leftovers would widen the clip. The clip only
    // ever shrinks, until restoreState brings the earlier one back.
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

// Affects shapes only; cairo takes the smoothing of text from its font options.
void CairoContext::setShouldAntialias(bool antialias) {
    cairo_set_antialias(m_cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CairoContext::setShadow(Size offset, double blur, const Color& color) {
    // Nothing here sets this back to false; a shadow ends when restoreState brings back a state
    // without one.
    m_state.shadow = true;
    m_state.shadowOffset = offset;
    m_state.shadowBlur = std::max(blur, 0.0);
    m_state.shadowColor = color;
}

// Colours are combined with the alpha at painting time, so the order of setAlpha and setFillColor
// does not matter. A colour alpha of 0.5 under a context alpha of 0.5 paints at 0.25.
void CairoContext::setSource(const Color& color) {
    cairo_set_source_rgba(m_cr, color.red, color.green, color.blue, color.alpha * m_state.alpha);
}

// The shape goes into a mask of its own, which is blurred and then painted in the shadow's colour.
// The blur reads as points on the screen, as the platform's does: half of it is the deviation.
void CairoContext::paintBlurredShadow(bool fill) {
    double x1, y1, x2, y2;
    fill ? cairo_fill_extents(m_cr, &x1, &y1, &x2, &y2) : cairo_stroke_extents(m_cr, &x1, &y1, &x2, &y2);
    // Written as negations so that NaN extents leave here too.
    if (!(x2 > x1) || !(y2 > y1))
        return;
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    // The extents are in user space. Under a rotation any corner can become the outermost one, so
    // all four are mapped to pixels.
    for (double x : {x1, x2})
        for (double y : {y1, y2}) {
            double dx = x, dy = y;
            cairo_user_to_device(m_cr, &dx, &dy);
            left = std::min(left, dx), right = std::max(right, dx);
            top = std::min(top, dy), bottom = std::max(bottom, dy);
        }
    // Only the bitmap's scale enters here, so rotating the context does not change the softness.
    const double sigma = m_state.shadowBlur / 2.0 * m_scale;
    // Room for the blur to spread. A blur of 4 at scale 2 gives sigma 4 and a reach of 13 pixels;
    // its three passes of radius 4 spread 12.
    const double reach = std::ceil(3.0 * sigma) + 1.0;
    cairo_surface_t* target = cairo_get_target(m_cr);
    const double targetWidth = cairo_image_surface_get_width(target);
    const double targetHeight = cairo_image_surface_get_height(target);
    // What lies further off the picture than the blur reaches cannot show.
    left = std::max(std::floor(left) - reach, -reach);
    // Whole-numbered edges keep the mask on the pixel grid, and the limits keep its size near the
    // picture's, however large the shape is.
    top = std::max(std::floor(top) - reach, -reach);
    right = std::min(std::ceil(right) + reach, targetWidth + reach);
    bottom = std::min(std::ceil(bottom) + reach, targetHeight + reach);
    // A shape wholly off the picture ends up with its edges crossed: on a target 100 wide with
    // reach 13, a shape from 200 to 220 gets left 187 and right 113.
    if (!(right > left) || !(bottom > top))
        return;

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(right - left),
                                                       static_cast<int>(bottom - top));
    cairo_t* shape = cairo_create(mask);
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cr, &matrix);
    // The offsets are in device pixels, so subtracting the corner moves the drawing to the mask's
    // origin whatever the rotation or scale.
    matrix.x0 -= left;
    matrix.y0 -= top;
    cairo_set_matrix(shape, &matrix);
    // A new context starts with cairo's defaults, so the settings that shape the outline are
    // carried over. The clip is not: it must cut the finished shadow, not the shape before
    // blurring.
    cairo_set_line_width(shape, cairo_get_line_width(m_cr));
    cairo_set_line_cap(shape, cairo_get_line_cap(m_cr));
    cairo_set_line_join(shape, cairo_get_line_join(m_cr));
    cairo_set_antialias(shape, cairo_get_antialias(m_cr));
    cairo_set_fill_rule(shape, cairo_get_fill_rule(m_cr));
    // The copy is in user coordinates, so the matrix has to be set on `shape` before the path is
    // appended.
    cairo_path_t* path = cairo_copy_path(m_cr);
    cairo_append_path(shape, path);
    cairo_path_destroy(path);
    // The mask records coverage only; the shadow's own alpha comes in through setSource below.
    cairo_set_source_rgba(shape, 0, 0, 0, 1);
    fill ? cairo_fill(shape) : cairo_stroke(shape);
    cairo_destroy(shape);

    gaussianBlur(mask, sigma);
    cairo_save(m_cr);
    // The mask is already in device pixels, so the matrix must not apply a second time. The clip
    // still holds.
    cairo_identity_matrix(m_cr);
    setSource(m_state.shadowColor);
    cairo_mask_surface(m_cr, mask, left, top);
    cairo_restore(m_cr);
    cairo_surface_destroy(mask);
}

// Uses up the current path: to fill and then stroke the same outline, build it twice.
void CairoContext::paintCurrentPath(const Color& color, bool fill) {
    if (m_state.shadow) {
        // Cairo holds the current path in device space, where a later translation would not move
        // it. Copying it out and appending it after the translation shifts the shadow by the
        // offset.
        cairo_path_t* path = cairo_copy_path(m_cr);
        cairo_save(m_cr);
        cairo_translate(m_cr, m_state.shadowOffset.width, m_state.shadowOffset.height);
        cairo_new_path(m_cr);
        cairo_append_path(m_cr, path);
        if (m_state.shadowBlur > 0.0) {
            paintBlurredShadow(fill);
            cairo_new_path(m_cr);
        } else {
            setSource(m_state.shadowColor);
            fill ? cairo_fill(m_cr) : cairo_stroke(m_cr);
        }
        cairo_restore(m_cr);
        // cairo_restore does not bring the path back, so the unshifted one is rebuilt from the
        // copy before the shape is painted over its shadow.
        cairo_new_path(m_cr);
        cairo_append_path(m_cr, path);
        cairo_path_destroy(path);
    }
    setSource(color);
    fill ? cairo_fill(m_cr) : cairo_stroke(m_cr);
}

void CairoContext::fillRect(const Rect& rect) {
    // Drops any path under construction, which would otherwise be painted along with the
    // rectangle.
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

// If the path has a current point, cairo joins it to the arc's start with a straight line. Angles
// are in radians, and the direction decides which way round: clockwise from 0 to -pi/2 covers
// three quarters of the circle.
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

// Appends to the current path without clearing it, so call beginPath first for a fresh one.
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
    // Sets up the release at exit even if no text was measured before.
    Font::loadFonts();
    cairo_save(m_cr);
    cairo_select_font_face(m_cr, Font::kFamily, CAIRO_FONT_SLANT_NORMAL,
                           font.weight == FontWeight::Bold ? CAIRO_FONT_WEIGHT_BOLD
                                                           : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(m_cr, font.size);
    cairo_font_extents_t fontExtents;
    cairo_font_extents(m_cr, &fontExtents);
    setSource(m_state.fill);
    // Cairo places text by its baseline, so the first line sits one ascent below the top of the
    // rectangle.
    double baseline = rect.y() + fontExtents.ascent;
    for (const auto& line : splitLines(text)) {
        cairo_text_extents_t extents;
        cairo_text_extents(m_cr, line.c_str(), &extents);
        // In a box 100 wide, a line with an advance of 60 starts 20 in when centred and 40 in when
        // right-aligned. A wider line sticks out, as nothing clips to `rect`.
        double x = rect.x();
        if (alignment == TextAlignment::Center)
            x += (rect.width() - extents.x_advance) / 2.0;
        else if (alignment == TextAlignment::Right)
            x += rect.width() - extents.x_advance;
        cairo_move_to(m_cr, x, baseline);
        cairo_show_text(m_cr, line.c_str());
        baseline += fontExtents.height;
    }
    // Showing text leaves a current point behind, to which a following lineTo or arc would
    // connect.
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
    // After the translation, so the rectangle's corner is not scaled. A 50 by 20 image in a 100 by
    // 20 rectangle is stretched by 2 and 1.
    cairo_scale(m_cr, rect.width() / size.width, rect.height() / size.height);
    // Cairo fixes the source to the matrix in force now, so this must follow the translation and
    // scaling.
    cairo_set_source_surface(m_cr, image.surface(), 0, 0);
    cairo_paint_with_alpha(m_cr, m_state.alpha);
    cairo_restore(m_cr);
}

} // namespace platform
