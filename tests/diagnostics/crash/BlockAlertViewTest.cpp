/*
 * Drives an alert through show and answer, with lambdas that log what runs, and compares the log.
 * The answered button's action must run between the present and dismiss events, and an index with
 * no button must change nothing.
 */
#include "diagnostics/crash/BlockAlertView.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(BlockAlertViewTest, buttonsRunTheirActionsAndEventsTheirs) {
    std::vector<std::string> ran;
    BlockAlertView alert("Title", "Body");
    alert.addButtonWithTitle("Plain", nullptr);
    alert.addButtonWithTitle("Plain", [&] { ran.push_back("plain"); }); // a second button, sharing the action
    alert.addButtonWithTitle("Plain", [&] { ran.push_back("ignored"); });
    alert.addButtonWithTitle("Other", [&] { ran.push_back("other"); });
    // Four calls leave three buttons: the first two "Plain" calls make buttons 0 and 1, the third
    // adds none, and "Other" becomes button 2.
    EXPECT_EQ(alert.numberOfButtons(), 3);
    alert.setWillPresentBlock([&] { ran.push_back("willPresent"); });
    alert.setDidPresentBlock([&] { ran.push_back("didPresent"); });
    alert.setWillDismissBlock([&] { ran.push_back("willDismiss"); });
    alert.setDidDismissBlock([&] { ran.push_back("didDismiss"); });
    alert.setDidPresentBlock(nullptr); // removed
    alert.show();
    ASSERT_TRUE(alert.answer(0));
    EXPECT_EQ(ran, (std::vector<std::string>{"willPresent", "plain", "willDismiss", "didDismiss"}));

    ran.clear();
    alert.show();
    ASSERT_TRUE(alert.answer(1));
    // Entry 0 is willPresent, so the button's action is entry 1.
    EXPECT_EQ(ran[1], "plain");
    ran.clear();
    alert.show();
    ASSERT_TRUE(alert.answer(2));
    EXPECT_EQ(ran[1], "other");
}

TEST(BlockAlertViewTest, clicksOutsideTheButtonsRunNothing) {
    int runs = 0;
    BlockAlertView alert("T", "B");
    alert.addButtonWithTitle("Only", [&] { ++runs; });
    alert.show();
    // With one button only index 0 exists, so -1 and 1 miss it on either side.
    EXPECT_FALSE(alert.answer(-1));
    EXPECT_FALSE(alert.answer(1));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(alert.isVisible());
}

} // namespace
