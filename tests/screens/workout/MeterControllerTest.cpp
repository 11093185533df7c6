#include "platform/ui/Label.h"
#include "tests/screens/workout/MeterTest.h"

TEST_F(MeterTest, firstAppearanceLoadsTheInterfaceUnderTheRootScreen) {
    showMeter();
    ASSERT_EQ(meter->viewControllers().size(), 1u);
    EXPECT_EQ(meter->topViewController(), meter->meterController.get());
    EXPECT_TRUE(meter->isNibLoaded);
    EXPECT_FALSE(meter->isCountDown);
}
