/*
 * Keeps a value inside a range and draws it as a track, a filled part and a square knob. Moving a
 * bound runs the value through setValue again, and a user's slide wraps that call in control
 * events.
 */
#include "platform/ui/Slider.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

void Slider::setValue(float value, bool) {
    if (std::isnan(value))
        return;
    // std::clamp needs an upper bound not below the lower one. If the minimum becomes 5 while the
    // maximum is still 1, the value becomes 5.
    m_value = std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
    setNeedsDisplay();
}

void Slider::setMinimumValue(float value) {
    m_minimum = value;
    setValue(m_value);
}

void Slider::setMaximumValue(float value) {
    m_maximum = value;
    setValue(m_value);
}

void Slider::userSlide(float value) {
    if (!isEnabled())
        return;
    // Actions for TouchDown still read the old value.
    sendActionsForControlEvents(ControlEvent::TouchDown);
    setValue(value);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
    sendActionsForControlEvents(ControlEvent::TouchUpInside);
}

void Slider::drawRect(GraphicsContext& context, const Rect& rect) {
    float span = m_maximum - m_minimum;
    // An empty or reversed range counts as 0 and avoids a division by zero. Value 2.5 in 0 to 10
    // gives 0.25: on a track 200 wide, the fill is 50 and the knob spans 44 to 56.
    double share = span > 0.0f ? (m_value - m_minimum) / span : 0.0;
    double mid = rect.y() + rect.height() / 2.0;
    context.setFillColor({0.7, 0.7, 0.7, 1.0});
    context.fillRect({rect.x(), mid - 2, rect.width(), 4});
    context.setFillColor({0.0, 0.5, 1.0, 1.0});
    context.fillRect({rect.x(), mid - 2, rect.width() * share, 4});
    context.setFillColor(Color::whiteColor());
    context.fillRect({rect.x() + rect.width() * share - 6, mid - 6, 12, 12});
}

std::string Slider::describeState() const {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, " value=%g range=%g..%g", m_value, m_minimum, m_maximum);
    return buffer + Control::describeState();
}

} // namespace platform
