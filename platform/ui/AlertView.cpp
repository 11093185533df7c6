/*
 * Builds an alert's buttons and passes what happens to them on to an optional delegate. Clicks and
 * dismissals arrive through overridden hooks, while a cancel hides the panel itself.
 */
#include "platform/ui/AlertView.h"

namespace platform {

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
                     const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles)
    : m_message(std::move(message)), m_delegate(delegate) {
    setTitle(std::move(title));
    // Added before the others to become button 0; an empty title adds no button and sets no cancel
    // index.
    if (!cancelButtonTitle.empty())
        setCancelButtonIndex(addButtonWithTitle(cancelButtonTitle));
    for (const auto& other : otherButtonTitles)
        addButtonWithTitle(other);
}

void AlertView::cancel() {
    if (!isVisible())
        return;
    hidePanel();
    if (m_delegate)
        m_delegate->alertViewCancel(*this);
}

void AlertView::clicked(int index) {
    if (m_delegate)
        m_delegate->clickedButtonAtIndex(*this, index);
}

void AlertView::dismissed(int index) {
    if (m_delegate)
        m_delegate->didDismissWithButtonIndex(*this, index);
}

} // namespace platform
