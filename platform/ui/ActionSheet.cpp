/*
 * Ties a choice panel to a view and relays its outcome to an optional delegate.
 */
#include "platform/ui/ActionSheet.h"

namespace platform {

void ActionSheet::showInView(View& view) {
    m_view = &view;
    showPanel();
}

void ActionSheet::clicked(int index) {
    if (m_delegate)
        m_delegate->clickedButtonAtIndex(*this, index);
}

void ActionSheet::dismissed(int index) {
    // Cleared first, so the delegate already sees shownInView() as null.
    m_view = nullptr;
    if (m_delegate)
        m_delegate->didDismissWithButtonIndex(*this, index);
}

} // namespace platform
