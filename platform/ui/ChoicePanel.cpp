/*
 * Keeps one list of the panels on show and turns a tap into the subclass's clicked call, then its
 * dismissed call. A panel is visible exactly while it is on that list. The list holds plain
 * pointers and owns nothing, so the destructor has to take the panel off it.
 */
#include "platform/ui/ChoicePanel.h"

#include <algorithm>

namespace platform {

namespace {
std::vector<ChoicePanel*>& panels() {
    static std::vector<ChoicePanel*> list;
    return list;
}
} // namespace

ChoicePanel::~ChoicePanel() {
    hide();
}

int ChoicePanel::addButtonWithTitle(const std::string& title) {
    m_buttons.push_back(title);
    return numberOfButtons() - 1;
}

std::string ChoicePanel::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons())
        return {};
    return m_buttons[static_cast<size_t>(index)];
}

int ChoicePanel::indexOfButton(const std::string& title) const {
    auto it = std::find(m_buttons.begin(), m_buttons.end(), title);
    return it == m_buttons.end() ? kNoButton : static_cast<int>(it - m_buttons.begin());
}

bool ChoicePanel::isVisible() const {
    return std::find(panels().begin(), panels().end(), this) != panels().end();
}

const std::vector<ChoicePanel*>& ChoicePanel::visiblePanels() {
    return panels();
}

void ChoicePanel::showPanel() {
    // Taken off first, so a panel shown again moves to the front and is never listed twice.
    hide();
    panels().push_back(this);
}

void ChoicePanel::hide() {
    std::erase(panels(), this);
}

bool ChoicePanel::answer(int index) {
    if (!isVisible() || index < 0 || index >= numberOfButtons())
        return false;
    const ChoicePanel* self = this;
    clicked(index);
    // The delegate may have destroyed the panel (its owner replaced it); the destructor took it
    // off the list, so only the pointer is compared here.
    if (std::find(panels().begin(), panels().end(), self) == panels().end())
        return true;
    dismissWithClickedButtonIndex(index, true);
    return true;
}

void ChoicePanel::dismissWithClickedButtonIndex(int index, bool) {
    if (!isVisible())
        return;
    // Off the list before the call, so a panel that is shown again from within dismissed stays on
    // show.
    hide();
    dismissed(index);
}

} // namespace platform
