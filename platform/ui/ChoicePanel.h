#pragma once

// What alerts and action sheets share: a title, a list of buttons, and a place among the panels
// on show (newest in front). The owner keeps the panel; destroying it takes it off the screen.
// A user's answer (answer) tells the subclass's delegate which button, then hides the panel.

#include <string>
#include <vector>

namespace platform {

class ChoicePanel {
public:
    static constexpr int kNoButton = -1;

    virtual ~ChoicePanel();
    ChoicePanel(const ChoicePanel&) = delete;
    ChoicePanel& operator=(const ChoicePanel&) = delete;

    virtual const char* className() const = 0;

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(m_buttons.size()); }
    std::string buttonTitleAtIndex(int index) const;
    // The index of the first button with the title, or kNoButton.
    int indexOfButton(const std::string& title) const;
    int cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(int index) { m_cancelIndex = index; }

    bool isVisible() const;
    // Panels on show, oldest first (the last one is in front).
    static const std::vector<ChoicePanel*>& visiblePanels();

    // A user's tap on a button; false when the index names no button or the panel is not shown.
    bool answer(int index);
    // Takes the panel away as if the button had been tapped, without the clicked call.
    void dismissWithClickedButtonIndex(int index, bool animated);

protected:
    ChoicePanel() = default;
    void showPanel();
    // Takes the panel away without a button (the system cancelling it).
    void hidePanel() { hide(); }
    virtual void clicked(int index) = 0;
    virtual void dismissed(int index) = 0;

private:
    void hide();

    std::string m_title;
    std::vector<std::string> m_buttons;
    int m_cancelIndex = kNoButton;
};

} // namespace platform
