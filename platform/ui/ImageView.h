#pragma once

// Shows an image scaled to its bounds; while highlighted it shows the highlighted image instead
// (when there is one).

#include "platform/ui/View.h"

#include <memory>

namespace platform {

class Image;

class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    const char* className() const override { return "ImageView"; }

    const std::shared_ptr<const Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<const Image> image);
    const std::shared_ptr<const Image>& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<const Image> image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    // What is on show now.
    const Image* currentImage() const;

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    std::shared_ptr<const Image> m_image;
    std::shared_ptr<const Image> m_highlightedImage;
    bool m_highlighted = false;
};

} // namespace platform
