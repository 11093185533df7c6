/*
 * Draws one of two images, stretched to the rectangle it is given, and asks for a redraw whenever
 * an image or the highlight changes.
 */
#include "platform/ui/ImageView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace platform {

ImageView::ImageView(Rect frame) : View(frame) {
    // Touches are off from the start; a caller that wants them must turn them on.
    setUserInteractionEnabled(false);
}

void ImageView::setImage(std::shared_ptr<const Image> image) {
    m_image = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<const Image> image) {
    m_highlightedImage = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    setNeedsDisplay();
}

// Falls back to the normal image when no highlighted one is set. The pointer is borrowed from the
// view's own reference.
const Image* ImageView::currentImage() const {
    if (m_highlighted && m_highlightedImage)
        return m_highlightedImage.get();
    return m_image.get();
}

void ImageView::drawRect(GraphicsContext& context, const Rect& rect) {
    if (const Image* image = currentImage())
        context.drawImage(*image, rect);
}

std::string ImageView::describeState() const {
    const Image* image = currentImage();
    std::string s = " image=" + (image ? image->name() : std::string("nil"));
    if (m_highlighted)
        s += " highlighted";
    return s;
}

} // namespace platform
