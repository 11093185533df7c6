/*
 * Draws the two button pictures in code and hands them out as shared images. Each getter holds its
 * picture in a function-local static, so the first call runs the drawing through one common helper
 * and later calls return the same pointer. Coordinates in the drawing code are those of the size
 * passed in; the bitmap carries the screen scale.
 */
#include "ads/richmedia/RMButtonImages.h"

#include "platform/device/Screen.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoContext.h"
#include "platform/graphics/Image.h"

#include <functional>
#include <numbers>

namespace rmbuttonimages {

namespace {

// The inner block ends the context before the bitmap is turned into an image, so nothing still
// draws into it at that point.
std::shared_ptr<const platform::Image> drawn(platform::Size size, const char* name,
                                             const std::function<void(platform::CairoContext&)>& draw) {
    platform::Bitmap bitmap(size, platform::Screen::kScale);
    {
        platform::CairoContext context(bitmap);
        draw(context);
    }
    return platform::Image::fromBitmap(bitmap, name);
}

// Only lays the path; the caller fills or strokes it. The radius must not exceed half the shorter
// side. For {1, 1, 130, 27} and radius 7, right is 131 and the first corner is centred at (124,
// 8).
void roundedRect(platform::GraphicsContext& c, platform::Rect r, double radius) {
    const double pi = std::numbers::pi;
    const double left = r.origin.x, top = r.origin.y;
    const double right = left + r.size.width, bottom = top + r.size.height;
    c.beginPath();
    c.addArc(right - radius, top + radius, radius, -pi / 2, 0, true);
    c.addArc(right - radius, bottom - radius, radius, 0, pi / 2, true);
    c.addArc(left + radius, bottom - radius, radius, pi / 2, pi, true);
    c.addArc(left + radius, top + radius, radius, pi, 3 * pi / 2, true);
    c.closePath();
}

} // namespace

std::shared_ptr<const platform::Image> closeButton() {
    // A dark disc with a white rim and a white cross.
    static const auto image = drawn({30, 30}, "rm_close", [](platform::CairoContext& c) {
        const double pi = std::numbers::pi;
        c.setFillColor({0.12, 0.12, 0.12, 0.9});
        c.beginPath();
        c.addArc(15, 15, 13, 0, 2 * pi, true);
        c.fillPath();
        c.setStrokeColor(platform::Color::whiteColor());
        // A 2-wide rim on radius 13 reaches 14 from the centre at 15, so it stays inside the 30 x
        // 30 picture.
        c.setLineWidth(2.0);
        c.beginPath();
        c.addArc(15, 15, 13, 0, 2 * pi, true);
        c.strokePath();
        c.setLineWidth(3.0);
        c.setLineCap(platform::LineCap::Round);
        c.beginPath();
        c.moveTo(10, 10);
        c.lineTo(20, 20);
        c.moveTo(20, 10);
        c.lineTo(10, 20);
        c.strokePath();
    });
    return image;
}

std::shared_ptr<const platform::Image> skipButtonBackground() {
    // A dark rounded bar with a lighter upper half and a grey rim.
    static const auto image = drawn({132, 29}, "rm_skip", [](platform::CairoContext& c) {
        roundedRect(c, {1, 1, 130, 27}, 7);
        c.setFillColor({0.20, 0.20, 0.22, 0.95});
        c.fillPath();
        // The highlight spans y 1 to 14 of a bar that ends at 28, and comes before the rim so that
        // the rim covers its edge.
        roundedRect(c, {1, 1, 130, 13}, 6);
        c.setFillColor({1, 1, 1, 0.12});
        c.fillPath();
        roundedRect(c, {1, 1, 130, 27}, 7);
        c.setStrokeColor({0.65, 0.65, 0.68, 1});
        c.setLineWidth(1.5);
        c.strokePath();
    });
    return image;
}

} // namespace rmbuttonimages
