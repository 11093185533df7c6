#include "platform/ui/Control.h"

namespace platform {

void Control::addTarget(const void* target, Action action, ControlEvent events) {
    m_targets.push_back({target, std::move(action), static_cast<unsigned>(events)});
}

void Control::removeTarget(const void* target) {
    if (!target) {
        m_targets.clear();
        return;
    }
    std::erase_if(m_targets, [target](const Registration& r) { return r.target == target; });
}

void Control::sendActionsForControlEvents(ControlEvent events) {
    // An action may add or remove targets, or free the control's owner's other state: work on a
    // copy so the loop itself stays valid.
    auto targets = m_targets;
    for (const auto& r : targets)
        if (r.events & static_cast<unsigned>(events))
            r.action(*this);
}

void Control::setEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
    setNeedsDisplay();
}

ControlState Control::state() const {
    unsigned s = 0;
    if (m_highlighted)
        s |= static_cast<unsigned>(ControlState::Highlighted);
    if (!m_enabled)
        s |= static_cast<unsigned>(ControlState::Disabled);
    if (m_selected)
        s |= static_cast<unsigned>(ControlState::Selected);
    return static_cast<ControlState>(s);
}

View* Control::hitTest(Point point) {
    // A control takes the touch itself: its title and image are part of it.
    View* hit = View::hitTest(point);
    return hit ? this : nullptr;
}

std::string Control::describeState() const {
    std::string s;
    if (!m_enabled)
        s += " disabled";
    if (m_selected)
        s += " selected";
    if (m_highlighted)
        s += " highlighted";
    return s;
}

} // namespace platform
