/*
 * Draws the marker for one annotation, an image filling the bounds or else a red disc, and keeps
 * its centre in place when the image changes its size.
 */
#include "platform/maps/AnnotationView.h"

#include "platform/graphics/GraphicsContext.h"

#include <numbers>

namespace platform {

namespace {
constexpr double kPinSize = 12.0;
} // namespace

AnnotationView::AnnotationView(MapAnnotation* annotation, std::string reuseIdentifier)
    : View(Rect(0, 0, kPinSize, kPinSize)), m_annotation(annotation),
      m_reuseIdentifier(std::move(reuseIdentifier)) {
    setUserInteractionEnabled(false);
}

void AnnotationView::setImage(std::shared_ptr<const Image> image) {
    m_image = std::move(image);
    Rect f = frame();
    // Without an image the view goes back to the pin's size.
    Size size = m_image ? m_image->size() : Size{kPinSize, kPinSize};
    // The old centre is kept: a 12 by 12 frame at 94,94 is centred on 100,100, so a 32 by 20 image
    // moves the origin to 84,90.
    setFrame(Rect(f.x() + f.width() / 2 - size.width / 2, f.y() + f.height() / 2 - size.height / 2,
                  size.width, size.height));
    setNeedsDisplay();
}

void AnnotationView::drawRect(GraphicsContext& context, const Rect&) {
    Rect b = bounds();
    if (m_image) {
        context.drawImage(*m_image, b);
        return;
    }
    context.setFillColor(Color::redColor());
    context.beginPath();
    // The radius stops one point short of the edge: 5 in a 12-point view.
    context.addArc(b.width() / 2, b.height() / 2, b.width() / 2 - 1, 0, 2 * std::numbers::pi, false);
    context.fillPath();
}

std::string AnnotationView::describeState() const {
    return m_image ? " image=\"" + m_image->name() + "\"" : std::string(" pin");
}

} // namespace platform
