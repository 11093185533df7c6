/*
 * Holds an on/off state and draws it as a coloured box with a caption. A user's toggle is dropped
 * while the control is disabled; otherwise it goes through setOn, as code does, and then sends the
 * event.
 */
#include "platform/ui/Switch.h"

#include "platform/graphics/GraphicsContext.h"

namespace platform {

// Only the origin of the frame is used; any width and height passed in are replaced.
Switch::Switch(Rect frame) : Control({frame.x(), frame.y(), 94, 27}) {}

void Switch::setOn(bool on, bool) {
    m_on = on;
    setNeedsDisplay();
}

void Switch::userToggle() {
    if (!isEnabled())
        return;
    // Flipped before the event, so that actions read the new state.
    setOn(!m_on);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::drawRect(GraphicsContext& context, const Rect& rect) {
    context.setFillColor(m_on ? Color{0.0, 0.5, 1.0, 1.0} : Color{0.9, 0.9, 0.9, 1.0});
    context.fillRect(rect);
    context.setFillColor(m_on ? Color::whiteColor() : Color::grayColor());
    // The caption in the middle of the box, as a label centres its line.
    const std::string_view caption = m_on ? "ON" : "OFF";
    const Font font = Font::boldSystemFontOfSize(14);
    const double height = font.measure(caption).height;
    context.drawText(caption, {rect.x(), rect.y() + (rect.height() - height) / 2.0, rect.width(), height},
                     font, TextAlignment::Center);
}

std::string Switch::describeState() const {
    return std::string(m_on ? " on" : " off") + Control::describeState();
}

} // namespace platform
