#pragma once

// Keeps every drawing call as one line of text, numbers in the shortest form ("%g"), so a test
// can compare what a view drew with what it should have drawn:
//
//   RecordingContext context;
//   graph.drawRect(context, graph.bounds());
//   EXPECT_EQ(context.calls()[0], "setFillColor 0 0 0 0");
//
// Nothing is drawn. A path added from a Path object is recorded on one line, each element as a
// letter and its numbers: "addPath M 0 0 L 5 5 A 1 1 2 0 3.14 cw Z".

#include "platform/graphics/GraphicsContext.h"

#include <string>
#include <vector>

namespace platform {

class RecordingContext : public GraphicsContext {
public:
    const std::vector<std::string>& calls() const { return m_calls; }
    // The calls whose first word is `name`, in order.
    std::vector<std::string> callsNamed(std::string_view name) const;
    void clear() { m_calls.clear(); }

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
    void record(std::string_view name, std::initializer_list<double> numbers, std::string_view tail = {});

    std::vector<std::string> m_calls;
};

} // namespace platform
