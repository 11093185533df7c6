/*
 * Runs a TimeChangeMonitor under a virtual clock and checks when it posts the
 * significant-time-change notification. The fixture's observer turns each notification into a
 * local time text in `changes`, which the tests compare with what they expect. Order matters: a
 * test sets the zone first, because `localDate` and `localText` depend on it, then sets the clock,
 * starts the monitor and moves time on through the main run loop.
 */
#include "platform/device/TimeChangeMonitor.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Records, as local "YYYY-MM-DD HH:MM" texts, when each significant time change came, under a
// pinned zone that the fixture puts back afterwards.
class TimeChangeMonitorTest : public ::testing::Test {
protected:
    VirtualClock clock{Date(0)};
    // Declared after `clock`, so it is built from a live clock and destroyed before it.
    ScopedClock use{clock};
    std::vector<std::string> changes;
    ObserverToken token;
    // Read while the fixture is being built, before a test can call `useZone`. An unset TZ is
    // restored as "UTC".
    std::string savedZone = std::getenv("TZ") ? std::getenv("TZ") : "UTC";

    void SetUp() override {
        Application::shared().reset();
        token = NotificationCenter::defaultCenter().addObserver(
            this, NotificationName{"UIApplicationSignificantTimeChangeNotification"},
            [this](const Notification&) { changes.push_back(localText(now())); });
    }
    void TearDown() override { useZone(savedZone); }

    static void useZone(const std::string& zone) {
        setenv("TZ", zone.c_str(), 1);
        // The C library keeps the zone it last read, so a new TZ value needs this call before
        // local times follow it.
        tzset();
    }
    static std::string localText(Date date) {
        DateComponents c = Calendar::components(date);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour,
                      c.minute);
        return buffer;
    }
};

} // namespace

TEST_F(TimeChangeMonitorTest, postsAtEveryLocalMidnightAcrossDaylightSavingChanges) {
    struct Case {
        const char* name;
        const char* zone;
        int year, month, day;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no daylight saving",
         "UTC",
         2012,
         3,
         24,
         {"2012-03-25 00:00", "2012-03-26 00:00", "2012-03-27 00:00"}},
        // Berlin's 25 March 2012 lasted 23 hours, its 28 October 25 hours.
        {"spring forward",
         "Europe/Berlin",
         2012,
         3,
         24,
         {"2012-03-25 00:00", "2012-03-26 00:00", "2012-03-27 00:00"}},
        {"fall back",
         "Europe/Berlin",
         2012,
         10,
         27,
         {"2012-10-28 00:00", "2012-10-29 00:00", "2012-10-30 00:00"}},
        // Sao Paulo's 4 November 2018 had no midnight: the day began at 01:00.
        {"a day without midnight",
         "America/Sao_Paulo",
         2018,
         11,
         3,
         {"2018-11-04 01:00", "2018-11-05 00:00", "2018-11-06 00:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useZone(c.zone);
        changes.clear();
        clock.setNow(Calendar::localDate(c.year, c.month, c.day, 12, 30));
        TimeChangeMonitor monitor;
        monitor.start();
        // 12:30 plus 11 hours is 23:30 of the same day in each case, so a post here would be half
        // an hour early or more.
        RunLoop::main().runFor(11 * 3600.0);
        EXPECT_TRUE(changes.empty());
        // Three days and a half from noon: three midnights.
        RunLoop::main().runFor(3 * 86400.0 - 11 * 3600.0);
        // In all, 72 hours have run. Berlin's spring case ends at 13:30 on 27 March, its autumn
        // case at 11:30 on 30 October, so a monitor that just added 24 hours would be an hour off.
        EXPECT_EQ(changes, c.expected);
    }
}

TEST_F(TimeChangeMonitorTest, aClockOrZoneChangePostsAtOnceAndMovesTheNextMidnight) {
    useZone("UTC");
    clock.setNow(Calendar::localDate(2012, 6, 1, 18, 0));
    TimeChangeMonitor monitor;
    monitor.start();

    // The user sets the clock five days ahead, to 22:00.
    clock.setNow(Calendar::localDate(2012, 6, 6, 22, 0));
    monitor.clockChanged();
    // No run loop has turned since `clockChanged`, so the post must come from inside that call.
    EXPECT_EQ(changes, (std::vector<std::string>{"2012-06-06 22:00"}));
    RunLoop::main().runFor(2 * 3600.0);
    // Midnight falls exactly at the end of these two hours, so a timer due at that very moment has
    // to fire.
    EXPECT_EQ(changes, (std::vector<std::string>{"2012-06-06 22:00", "2012-06-07 00:00"}));

    // Then travels to New York, where it is still 20:00 of the day before.
    useZone("America/New_York");
    monitor.clockChanged();
    RunLoop::main().runFor(4 * 3600.0 + 60);
    // The text "2012-06-07 00:00" appears twice because it names two instants: midnight in UTC,
    // and midnight in New York four hours later.
    EXPECT_EQ(changes, (std::vector<std::string>{"2012-06-06 22:00", "2012-06-07 00:00", "2012-06-06 20:00",
                                                 "2012-06-07 00:00"}));
}

TEST_F(TimeChangeMonitorTest, aStoppedOrDestroyedMonitorIsSilent) {
    useZone("UTC");
    clock.setNow(Calendar::localDate(2012, 6, 1, 18, 0));
    {
        TimeChangeMonitor monitor;
        monitor.start();
        monitor.stop();
        EXPECT_FALSE(monitor.isRunning());
        monitor.clockChanged();
        RunLoop::main().runFor(86400.0);
        EXPECT_TRUE(changes.empty());
        // Started again so that the monitor is still running when the scope destroys it; the day
        // run afterwards would show a timer left behind.
        monitor.start();
    }
    RunLoop::main().runFor(86400.0);
    EXPECT_TRUE(changes.empty());
}
