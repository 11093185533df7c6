/*
 * Checks the clock that tests can move by hand and the way it is installed as the current one.
 * now() and monotonicNow() read whichever clock is current, so a ScopedClock redirects both until
 * it goes out of scope. A virtual clock keeps its date and its elapsed time apart: advancing moves
 * both, setting moves the date alone.
 */
#include "platform/foundation/Clock.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

TEST(ClockTest, VirtualClockMovesOnlyForward) {
    VirtualClock clock(Date(100.0));
    clock.advance(2.5);
    EXPECT_EQ(clock.now(), Date(102.5));
    // Negative, NaN and earlier targets are ignored, so the reading stays at 102.5.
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
    // Null selects the real clock again.
    setCurrentClock(nullptr);
    EXPECT_NE(dynamic_cast<RealClock*>(&currentClock()), nullptr);
}

TEST(ClockTest, MonotonicReadingIgnoresSettingTheDate) {
    VirtualClock clock(Date(100.0));
    ScopedClock use(clock);
    const double start = monotonicNow();
    clock.advance(2.0);
    EXPECT_EQ(monotonicNow() - start, 2.0);
    // The user sets the date back a day and forward two: elapsed time does not change.
    clock.setNow(Date(100.0 - 86400.0));
    clock.setNow(Date(100.0 + 2 * 86400.0));
    EXPECT_EQ(monotonicNow() - start, 2.0);
    // Measured from the date just set, this is 3 seconds ahead, so elapsed time goes from 2 to 5.
    clock.advanceTo(Date(100.0 + 2 * 86400.0 + 3.0));
    EXPECT_EQ(monotonicNow() - start, 5.0);
    clock.advanceTo(Date(0.0)); // backwards: no move
    EXPECT_EQ(monotonicNow() - start, 5.0);

    const RealClock real;
    const double before = real.monotonic();
    // Two readings may be equal, so only going backwards fails.
    EXPECT_GE(real.monotonic(), before);
}
