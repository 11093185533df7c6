#pragma once

// The drawing operations views call in their drawRect: colours, rectangles, paths, text and
// images, in view coordinates (points, y downwards). Two implementations: CairoContext draws
// into a Bitmap, RecordingContext keeps the calls as text for tests.
//
// While a view draws, its context is the current one (GraphicsContext::current()), the way a
// view's drawing code finds "the current context"; CurrentScope pushes and pops it.
//
// A shadow is state: everything filled or stroked after setShadow gets a copy of its shape under
// it, moved by the offset, in the shadow's colour and softened over about `blur` points.

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"

#include <string_view>

namespace platform {

class Image;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class TextAlignment { Left, Center, Right };

class GraphicsContext {
public:
    virtual ~GraphicsContext() = default;

    virtual void saveState() = 0;
    virtual void restoreState() = 0;
    virtual void translate(double dx, double dy) = 0;
    // Turns what is drawn after it about the current origin, clockwise on the screen (y down).
    virtual void rotate(double radians) = 0;
    // Multiplies into everything drawn after it (a view's alpha).
    virtual void setAlpha(double alpha) = 0;
    virtual void clipToRect(const Rect& rect) = 0;

    virtual void setFillColor(const Color& color) = 0;
    virtual void setStrokeColor(const Color& color) = 0;
    virtual void setLineWidth(double width) = 0;
    virtual void setLineCap(LineCap cap) = 0;
    virtual void setLineJoin(LineJoin join) = 0;
    virtual void setShouldAntialias(bool antialias) = 0;
    virtual void setShadow(Size offset, double blur, const Color& color) = 0;
    // In the platform's default shadow colour, black at one third.
    void setShadow(Size offset, double blur) { setShadow(offset, blur, kDefaultShadowColor); }
    static constexpr Color kDefaultShadowColor{0.0, 0.0, 0.0, 1.0 / 3.0};

    virtual void fillRect(const Rect& rect) = 0;
    virtual void strokeRect(const Rect& rect) = 0;

    // The context's own path: built, then used up by fillPath or strokePath.
    virtual void beginPath() = 0;
    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    virtual void addArc(double cx, double cy, double radius, double startAngle, double endAngle,
                        bool clockwise) = 0;
    virtual void closePath() = 0;
    virtual void addPath(const Path& path) = 0;
    virtual void fillPath() = 0;
    virtual void strokePath() = 0;

    // Lines at '\n', each aligned inside `rect` and drawn in the fill colour, top line first.
    virtual void drawText(std::string_view text, const Rect& rect, const Font& font,
                          TextAlignment alignment) = 0;
    // Scaled to fill `rect`.
    virtual void drawImage(const Image& image, const Rect& rect) = 0;

    static GraphicsContext* current();

    class CurrentScope {
    public:
        explicit CurrentScope(GraphicsContext& context);
        ~CurrentScope();
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

    private:
        GraphicsContext* m_previous;
    };
};

} // namespace platform
