#pragma once

// The picture a map shows for one annotation, centred on the annotation's point. A view with
// no image draws a small red pin head. Views carry a reuse identifier: the map keeps views of
// removed annotations and hands them out again through dequeueReusableAnnotationView.

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform {

class MapAnnotation;

class AnnotationView : public View {
public:
    AnnotationView(MapAnnotation* annotation, std::string reuseIdentifier);
    const char* className() const override { return "AnnotationView"; }

    MapAnnotation* annotation() const { return m_annotation; }
    void setAnnotation(MapAnnotation* annotation) { m_annotation = annotation; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    const std::shared_ptr<const Image>& image() const { return m_image; }
    // The view takes the image's size.
    void setImage(std::shared_ptr<const Image> image);

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    MapAnnotation* m_annotation;
    std::string m_reuseIdentifier;
    std::shared_ptr<const Image> m_image;
};

} // namespace platform
