/*
 * Keeps a slider in step with Speaker's output volume: a slide writes it through the ValueChanged
 * action, and each draw reads it back first.
 */
#include "platform/media/VolumeView.h"

#include "platform/media/Speaker.h"

namespace platform {

VolumeView::VolumeView(Rect frame) : Slider(frame) {
    setAccessibilityIdentifier("volumeView");
    setValue(Speaker::outputVolume());
    addTarget(
        this, [](Control& control) { Speaker::setOutputVolume(static_cast<Slider&>(control).value()); },
        ControlEvent::ValueChanged);
}

void VolumeView::drawRect(GraphicsContext& context, const Rect& rect) {
    if (value() != Speaker::outputVolume())
        setValue(Speaker::outputVolume());
    Slider::drawRect(context, rect);
}

std::string VolumeView::describeState() const {
    // Adding 0.5 before the cast rounds to the nearest percent: 0.256 reads 26, not 25.
    return " volume=" + std::to_string(int(Speaker::outputVolume() * 100.0f + 0.5f)) + "%";
}

} // namespace platform
