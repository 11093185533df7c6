#pragma once

// A titled button on a navigation bar. A tap calls its action with the item as sender. A Done
// item ends the screen's work and stands out from plain ones on the bar.

#include <functional>
#include <string>

namespace platform {

class BarButtonItem {
public:
    using Action = std::function<void(BarButtonItem& sender)>;
    enum class Style { Plain, Done };

    explicit BarButtonItem(std::string title = {}, Action action = {})
        : m_title(std::move(title)), m_action(std::move(action)) {}

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // The name touches address it by (the outlet name from an interface file).
    const std::string& accessibilityIdentifier() const { return m_accessibilityIdentifier; }
    void setAccessibilityIdentifier(std::string id) { m_accessibilityIdentifier = std::move(id); }

    void setAction(Action action) { m_action = std::move(action); }
    bool hasAction() const { return static_cast<bool>(m_action); }
    // What a tap does; a disabled item does nothing.
    void tap() {
        if (m_enabled && m_action)
            m_action(*this);
    }

private:
    std::string m_title;
    Action m_action;
    Style m_style = Style::Plain;
    bool m_enabled = true;
    int m_tag = 0;
    std::string m_accessibilityIdentifier;
};

} // namespace platform
