/*
 * An alert that is its own delegate and answers button clicks and showing or dismissal by running
 * stored actions. Button titles and event keys share one map, so a title equal to an event key
 * would share its action.
 */
#include "diagnostics/crash/BlockAlertView.h"

BlockAlertView::BlockAlertView(std::string title, std::string message)
    : platform::AlertView(std::move(title), std::move(message), nullptr, "") {
    setDelegate(this);
}

void BlockAlertView::addButtonWithTitle(const std::string& title, Action action) {
    // Only titles that have an action are found here; a button added without one leaves no entry.
    if (m_actions.count(title))
        return;
    platform::AlertView::addButtonWithTitle(title);
    if (action)
        m_actions[title] = std::move(action);
}

void BlockAlertView::setEvent(const char* key, Action action) {
    if (action)
        m_actions[key] = std::move(action);
    else
        m_actions.erase(key);
}

void BlockAlertView::run(const std::string& key) {
    auto found = m_actions.find(key);
    // Events and buttons without an action are simply passed over.
    if (found == m_actions.end())
        return;
    // A copy: the action may replace itself or end the alert's life.
    Action action = found->second;
    action();
}

void BlockAlertView::show() {
    run(kWillPresent);
    platform::AlertView::show();
    run(kDidPresent);
}

void BlockAlertView::clickedButtonAtIndex(platform::AlertView&, int buttonIndex) {
    // Guards the title lookup against an index that belongs to no button.
    if (buttonIndex < 0 || buttonIndex >= numberOfButtons())
        return;
    run(buttonTitleAtIndex(buttonIndex));
}

void BlockAlertView::didDismissWithButtonIndex(platform::AlertView&, int) {
    // Both events run from this one callback, in this order.
    run(kWillDismiss);
    run(kDidDismiss);
}
