#pragma once

// A view that reports user actions to targets: buttons, switches, sliders, segmented controls,
// text fields, date pickers. A target registers an action for some events; the control calls
// every action registered for an event, in the order they were added, with itself as sender.
// A target is only an identity for removeTarget; owners remove themselves before they go.
// A disabled control ignores what a user does to it (the user... methods of the subclasses).

#include "platform/ui/View.h"

#include <functional>
#include <vector>

namespace platform {

enum class ControlEvent : unsigned {
    TouchUpInside = 1u << 0,
    ValueChanged = 1u << 1,
    EditingChanged = 1u << 2,
    EditingDidEnd = 1u << 3,
    // A finger comes down on the control; the drag that follows ends with TouchUpInside.
    TouchDown = 1u << 4,
};

constexpr ControlEvent operator|(ControlEvent a, ControlEvent b) {
    return static_cast<ControlEvent>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// Bits, so that titles and images can be kept per combination (selected and highlighted).
enum class ControlState : unsigned { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    using View::View;
    const char* className() const override { return "Control"; }

    void addTarget(const void* target, Action action, ControlEvent events);
    // Every action of the target; with a null target every action of every target.
    void removeTarget(const void* target);
    size_t targetCount() const { return m_targets.size(); }
    void sendActionsForControlEvents(ControlEvent events);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    ControlState state() const;

    View* hitTest(Point point) override;
    std::string describeState() const override;

protected:
    virtual void stateDidChange() {}

private:
    struct Registration {
        const void* target;
        Action action;
        unsigned events;
    };
    std::vector<Registration> m_targets;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
};

} // namespace platform
