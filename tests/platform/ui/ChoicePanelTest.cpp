/*
 * Shows alerts and action sheets, answers them by button index and checks which delegate calls
 * arrive, and that a panel leaves the visible list once answered or destroyed. One recording
 * delegate serves both kinds of panel, and can also destroy an alert in the middle of its
 * callback.
 */
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>
#include <memory>

using namespace platform;

namespace {

// The using declaration keeps the sheet's click overload visible, which the alert override of the
// same name would hide. Sheet clicks are not recorded, only their dismissals.
struct Answers : AlertViewDelegate, ActionSheetDelegate {
    using ActionSheetDelegate::clickedButtonAtIndex;
    std::vector<std::string> calls;
    std::unique_ptr<AlertView>* ownerSlot = nullptr;
    void clickedButtonAtIndex(AlertView& a, int i) override {
        calls.push_back(a.title() + " clicked " + std::to_string(i));
        // The title is read before this point, because the alert no longer exists once its owner
        // lets go.
        if (ownerSlot)
            ownerSlot->reset(); // the owner drops the alert from inside the callback
    }
    void didDismissWithButtonIndex(AlertView& a, int i) override {
        calls.push_back(a.title() + " dismissed " + std::to_string(i));
    }
    void didDismissWithButtonIndex(ActionSheet& s, int i) override {
        calls.push_back(s.title() + " dismissed " + std::to_string(i));
    }
};

} // namespace

TEST(ChoicePanelTest, alertButtonIndexReachesItsDelegateAndTheAlertGoes) {
    Answers answers;
    AlertView alert("Application rating", "Please rate", &answers, "Dismiss", {"Rate"});
    EXPECT_FALSE(alert.answer(1)); // not on show yet
    alert.show();
    ASSERT_EQ(ChoicePanel::visiblePanels().size(), 1u);
    EXPECT_EQ(alert.cancelButtonIndex(), 0);
    // "Dismiss" is 0 and "Rate" is 1, so 2 is out of range.
    EXPECT_FALSE(alert.answer(2));
    ASSERT_TRUE(alert.answer(alert.indexOfButton("Rate")));
    EXPECT_EQ(answers.calls,
              (std::vector<std::string>{"Application rating clicked 1", "Application rating dismissed 1"}));
    EXPECT_FALSE(alert.isVisible());
}

TEST(ChoicePanelTest, anAlertDestroyedByItsDelegateIsSimplyGone) {
    Answers answers;
    auto alert = std::make_unique<AlertView>("GPS", "Lost", &answers, "Dismiss");
    answers.ownerSlot = &alert;
    alert->show();
    // The owning pointer is emptied during the call, so the call goes through a plain pointer that
    // must not be used afterwards.
    AlertView* raw = alert.get();
    EXPECT_TRUE(raw->answer(0));
    EXPECT_EQ(alert, nullptr);
    EXPECT_TRUE(ChoicePanel::visiblePanels().empty());
    // The dismissal never follows, as the alert is gone.
    EXPECT_EQ(answers.calls, (std::vector<std::string>{"GPS clicked 0"}));
}

TEST(ChoicePanelTest, actionSheetKeepsItsDestructiveAndCancelIndexes) {
    Answers answers;
    View host;
    {
        ActionSheet sheet("Lap", &answers);
        sheet.setDestructiveButtonIndex(sheet.addButtonWithTitle("Start new"));
        sheet.addButtonWithTitle("Add details");
        sheet.setCancelButtonIndex(sheet.addButtonWithTitle("Cancel"));
        sheet.showInView(host);
        EXPECT_EQ(sheet.shownInView(), &host);
        EXPECT_EQ(sheet.destructiveButtonIndex(), 0);
        EXPECT_EQ(sheet.cancelButtonIndex(), 2);
        EXPECT_TRUE(sheet.answer(2));
        // Shown a second time so that the end of the block destroys it while visible.
        sheet.showInView(host);
    }
    // Destroying a sheet on show takes it away without callbacks.
    EXPECT_TRUE(ChoicePanel::visiblePanels().empty());
    EXPECT_EQ(answers.calls, (std::vector<std::string>{"Lap dismissed 2"}));
}
