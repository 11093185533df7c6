#include "platform/ui/BarButtonSystemImage.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoContext.h"

#include <cmath>
#include <numbers>

namespace platform {

namespace {

constexpr double kSide = kBarButtonSystemImageSize;

void drawRefresh(GraphicsContext& context) {
    const double c = kSide / 2;
    const double radius = 6;
    const double pi = std::numbers::pi;
    // Round from just right of the top, clockwise, to just left of it, where the head points on.
    const double from = -pi / 2 + 0.6;
    const double to = from + 2 * pi - 1.7;
    context.beginPath();
    context.addArc(c, c, radius, from, to, true);
    context.strokePath();
    const double x = c + radius * std::cos(to);
    const double y = c + radius * std::sin(to);
    // Heading along the circle: (-sin, cos) of the angle; the head's base lies across it.
    const double dx = -std::sin(to), dy = std::cos(to);
    context.beginPath();
    context.moveTo(x + dx * 5, y + dy * 5);
    context.lineTo(x - dy * 4.0, y + dx * 4.0);
    context.lineTo(x + dy * 4.0, y - dx * 4.0);
    context.closePath();
    context.fillPath();
}

void drawAction(GraphicsContext& context) {
    // The tray: open at its top, the arrow rising out of it.
    context.beginPath();
    context.moveTo(7, 8);
    context.lineTo(3, 8);
    context.lineTo(3, 18);
    context.lineTo(17, 18);
    context.lineTo(17, 8);
    context.lineTo(13, 8);
    context.strokePath();
    context.beginPath();
    context.moveTo(10, 14);
    context.lineTo(10, 3);
    context.strokePath();
    context.beginPath();
    context.moveTo(10, 1);
    context.lineTo(14, 5.5);
    context.lineTo(6, 5.5);
    context.closePath();
    context.fillPath();
}

} // namespace

std::shared_ptr<const Image> barButtonSystemImage(BarButtonSystemItem item, double scale) {
    Bitmap bitmap(Size{kSide, kSide}, scale > 0 ? scale : 1.0);
    {
        CairoContext context(bitmap);
        context.setStrokeColor(Color::whiteColor());
        context.setFillColor(Color::whiteColor());
        context.setLineWidth(2);
        context.setLineCap(LineCap::Round);
        context.setLineJoin(LineJoin::Round);
        if (item == BarButtonSystemItem::Refresh)
            drawRefresh(context);
        else
            drawAction(context);
    }
    return Image::fromBitmap(bitmap,
                             item == BarButtonSystemItem::Refresh ? "system-refresh" : "system-action");
}

} // namespace platform
