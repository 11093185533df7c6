#pragma once

// An alert whose owner hands in one action per button and one per presentation event, instead
// of implementing the alert's delegate. Button titles and event keys share one table, so there is
// at most one action per distinct title; a button's action runs before the dismiss actions.
//
// The platform's alert tells its delegate only of a click and of the dismissal, so the four
// event actions are run around those: will-present and did-present just before and after show(),
// will-dismiss and then did-dismiss when the alert reports it has gone. Their order is kept; only
// will-dismiss comes once the alert is already off the screen.
//
//   auto alert = std::make_unique<BlockAlertView>("Crash", "Send the report?");
//   alert->addButtonWithTitle("Send", [] { send(); });
//   alert->setDidDismissBlock([] { ... });
//   alert->show();
//
// Main thread only.

#include "platform/ui/AlertView.h"

#include <functional>
#include <map>
#include <string>

class BlockAlertView : public platform::AlertView, private platform::AlertViewDelegate {
public:
    using Action = std::function<void()>;
    static constexpr const char* kWillPresent = "BlockAlertViewWillPresentAction";
    static constexpr const char* kDidPresent = "BlockAlertViewDidPresentAction";
    static constexpr const char* kWillDismiss = "BlockAlertViewWillDismissAction";
    static constexpr const char* kDidDismiss = "BlockAlertViewDidDismissAction";

    BlockAlertView(std::string title, std::string message);
    const char* className() const override { return "BlockAlertView"; }

    // Nothing when the title already has an action; otherwise adds the button (and its action).
    void addButtonWithTitle(const std::string& title, Action action);
    void setWillPresentBlock(Action action) { setEvent(kWillPresent, std::move(action)); }
    void setDidPresentBlock(Action action) { setEvent(kDidPresent, std::move(action)); }
    void setWillDismissBlock(Action action) { setEvent(kWillDismiss, std::move(action)); }
    void setDidDismissBlock(Action action) { setEvent(kDidDismiss, std::move(action)); }

    void show();

private:
    void clickedButtonAtIndex(platform::AlertView&, int buttonIndex) override;
    void didDismissWithButtonIndex(platform::AlertView&, int buttonIndex) override;
    void setEvent(const char* key, Action action);
    void run(const std::string& key);

    std::map<std::string, Action> m_actions;
};
