#include "platform/foundation/Clock.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

TEST(ClockTest, VirtualClockMovesOnlyForward) {
    VirtualClock clock(Date(100.0));
    clock.advance(2.5);
    EXPECT_EQ(clock.now(), Date(102.5));
    clock.advance(-1.0);
    clock.advance(std::nan(""));
    clock.advanceTo(Date(50.0));
    EXPECT_EQ(clock.now(), Date(102.5));
    clock.advanceTo(Date(200.0));
    EXPECT_EQ(clock.now(), Date(200.0));
    // Setting is the explicit way back, for a test that starts over.
    clock.setNow(Date(0.0));
    EXPECT_EQ(clock.now(), Date(0.0));
}

TEST(ClockTest, ScopedClockInstallsAndRestores) {
    EXPECT_NE(dynamic_cast<RealClock*>(&currentClock()), nullptr);
    VirtualClock outer(Date(10.0));
    {
        ScopedClock useOuter(outer);
        EXPECT_EQ(platform::now(), Date(10.0));
        VirtualClock inner(Date(20.0));
        {
            ScopedClock useInner(inner);
            EXPECT_EQ(platform::now(), Date(20.0));
        }
        outer.advance(1.0);
        EXPECT_EQ(platform::now(), Date(11.0));
    }
    EXPECT_NE(dynamic_cast<RealClock*>(&currentClock()), nullptr);
    setCurrentClock(&outer);
    EXPECT_EQ(&currentClock(), &outer);
    setCurrentClock(nullptr);
    EXPECT_NE(dynamic_cast<RealClock*>(&currentClock()), nullptr);
}
