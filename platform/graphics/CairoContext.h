/*
 * Declares a context whose state lives in two places: the cairo context, and a State with a stack
 * of saved copies. The public calls change one or the other, and the private methods join them
 * when a shape is painted. A new setting that cairo does not store belongs in State, so that
 * saveState and restoreState cover it.
 */
#pragma once

// Draws into a Bitmap with Cairo. The bitmap's scale is applied once here, so callers work in
// points. Text uses the DejaVu Sans family (Font).

#include "platform/graphics/GraphicsContext.h"

#include <vector>

// Repeats cairo's own typedef, so that users of this header need not include cairo.h.
typedef struct _cairo cairo_t;

namespace platform {

class Bitmap;

class CairoContext : public GraphicsContext {
public:
    explicit CairoContext(Bitmap& bitmap);
    ~CairoContext() override;
    // A copy would destroy the same cairo context twice.
    CairoContext(const CairoContext&) = delete;
    CairoContext& operator=(const CairoContext&) = delete;

    void saveState() override;
    void restoreState() override;
    void translate(double dx, double dy) override;
    void rotate(double radians) override;
    void setAlpha(double alpha) override;
    void clipToRect(const Rect& rect) override;

    void setFillColor(const Color& color) override;
    void setStrokeColor(const Color& color) override;
    void setLineWidth(double width) override;
    void setLineCap(LineCap cap) override;
    void setLineJoin(LineJoin join) override;
    void setShouldAntialias(bool antialias) override;
    using GraphicsContext::setShadow;
    void setShadow(Size offset, double blur, const Color& color) override;

    void fillRect(const Rect& rect) override;
    void strokeRect(const Rect& rect) override;

    void beginPath() override;
    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void addArc(double cx, double cy, double radius, double startAngle, double endAngle,
                bool clockwise) override;
    void closePath() override;
    void addPath(const Path& path) override;
    void fillPath() override;
    void strokePath() override;

    void drawText(std::string_view text, const Rect& rect, const Font& font,
                  TextAlignment alignment) override;
    void drawImage(const Image& image, const Rect& rect) override;

private:
    // The defaults are what a new context paints with: opaque black, no shadow.
    struct State {
        Color fill = Color::blackColor();
        Color stroke = Color::blackColor();
        double alpha = 1.0;
        bool shadow = false;
        Size shadowOffset;
        // In points; setShadow raises negative values to 0, which means a sharp shadow.
        double shadowBlur = 0.0;
        Color shadowColor;
    };

    void setSource(const Color& color);
    void paintCurrentPath(const Color& color, bool fill);
    void paintBlurredShadow(bool fill);

    // Owned; released in the destructor.
    cairo_t* m_cr;
    // Pixels per point, kept because blurring works on pixels outside cairo's matrix.
    double m_scale;
    State m_state;
    std::vector<State> m_saved;
};

} // namespace platform
