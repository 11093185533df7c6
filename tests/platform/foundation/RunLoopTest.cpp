/*
 * Drives the run loop's timers, delayed calls and posted calls, mostly in virtual time: a
 * VirtualClock starts at a known date, runFor and runUntil carry it from one due event to the
 * next, and the callbacks note the clock's reading or a label for comparison with an exact list.
 * Order matters throughout, since scheduling only queues work and nothing happens until the loop
 * is run. Two tests use a RealClock instead, where a callback has to call stop() before run()
 * returns, and the last one puts a virtual clock under the main loop.
 */
#include "platform/foundation/RunLoop.h"

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/Timer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// The loop keeps a pointer to the clock, so the clock is declared first: members are destroyed in
// reverse order and the loop goes before the clock it reads.
class RunLoopTest : public ::testing::Test {
protected:
    double seconds() const { return clock.now().timeIntervalSinceReferenceDate(); }
    // The label is copied into the callback but the log is reached through this, so a recorded
    // callback must not run after the fixture is gone.
    std::function<void()> record(std::string what) {
        return [this, what] { log.push_back(what); };
    }

    VirtualClock clock{Date(1000.0)};
    RunLoop loop{&clock};
    std::vector<double> fired;
    std::vector<std::string> log;
};

} // namespace

TEST_F(RunLoopTest, OneShotTimerFiresOnceAndIsValidUntilItsCallbackReturns) {
    bool validInside = false;
    // The callback refers to the timer that is still being initialised here; that works because it
    // first runs inside runFor, after the assignment is complete.
    Timer timer = loop.scheduleTimer(2.5, false, [&] {
        fired.push_back(seconds());
        validInside = timer.isValid();
    });
    EXPECT_TRUE(timer.isValid());
    EXPECT_EQ(timer.fireDate(), Date(1002.5));
    // A one-shot timer reports an interval of 0, not the 2.5 s delay it was given.
    EXPECT_EQ(timer.timeInterval(), 0.0);
    loop.runFor(10.0);
    EXPECT_EQ(fired, (std::vector<double>{1002.5}));
    EXPECT_TRUE(validInside);
    EXPECT_FALSE(timer.isValid());
    // The run lasts its full span even when nothing is left to fire: 1000 + 10.
    EXPECT_EQ(seconds(), 1010.0);
}

TEST_F(RunLoopTest, RepeatingTimerFiresOnScheduleUntilInvalidated) {
    Timer timer = loop.scheduleTimer(1.0, true, [&] { fired.push_back(seconds()); });
    // Stopping at 1003.5, halfway between two firings, leaves 1004 as the next date on the
    // schedule.
    loop.runFor(3.5);
    EXPECT_EQ(fired, (std::vector<double>{1001.0, 1002.0, 1003.0}));
    EXPECT_EQ(timer.fireDate(), Date(1004.0));
    EXPECT_EQ(timer.timeInterval(), 1.0);
    timer.invalidate();
    EXPECT_FALSE(timer.isValid());
    loop.runFor(10.0);
    EXPECT_EQ(fired.size(), 3u);
}

TEST_F(RunLoopTest, LateLoopSkipsMissedFiringsInsteadOfBunching) {
    // The first firing takes 2.5 s of work: the firings due at 1002 and 1003 are missed.
    Timer timer = loop.scheduleTimer(1.0, true, [&] {
        fired.push_back(seconds());
        if (fired.size() == 1)
            clock.advance(2.5);
    });
    loop.runFor(5.0);
    // The first callback starts at 1001 and leaves the clock at 1003.5. The next firing is at
    // 1004, still on the original one-second grid, not at 1004.5, one interval after the late
    // return. The firing due exactly at the run's end, 1005, is included.
    EXPECT_EQ(fired, (std::vector<double>{1001.0, 1004.0, 1005.0}));
}

TEST_F(RunLoopTest, SettingTheWallClockKeepsTimersOnTheirUptimeSchedule) {
    // The clock is set at 1002.5, while a 5 s run that began at 1000 is under way: the timer and the
    // run's end keep their distance from now, however far the clock moved.
    for (double moved : {-86400.0, -100.0, -0.75, 3600.0}) {
        SCOPED_TRACE(moved);
        // Each offset gets its own clock and loop, so that it starts from 1000 again and not from
        // where the previous move left off.
        VirtualClock wall{Date(1000.0)};
        RunLoop runLoop{&wall};
        std::vector<double> ticks;
        Timer tick = runLoop.scheduleTimer(
            1.0, true, [&] { ticks.push_back(wall.now().timeIntervalSinceReferenceDate()); });
        Timer set = runLoop.scheduleTimer(2.5, false, [&] {
            // The loop is told of the move after the clock has been set. With -100 the clock goes
            // from 1002.5 to 902.5, the tick due at 1003 becomes due at 903, and the run ends at
            // 905 instead of 1005.
            wall.setNow(Date(1002.5 + moved));
            runLoop.wallClockMoved(moved);
        });
        runLoop.runFor(5.0);
        // The offsets are multiples of 0.25, so these sums are exact in binary and can be compared
        // for equality.
        EXPECT_EQ(ticks,
                  (std::vector<double>{1001.0, 1002.0, 1003.0 + moved, 1004.0 + moved, 1005.0 + moved}));
        EXPECT_EQ(wall.now(), Date(1005.0 + moved));
        EXPECT_EQ(tick.fireDate(), Date(1006.0 + moved));
    }
}

TEST_F(RunLoopTest, EventsRunInTimeOrderThenFirstComeFirstServed) {
    DelayedCalls calls(loop);
    calls.performAfterDelay(2.0, record("late"));
    calls.performAfterDelay(1.0, record("a"));
    Timer timer = loop.scheduleTimer(1.0, false, record("timer"));
    calls.performAfterDelay(1.0, record("b"));
    loop.post(record("posted"));
    calls.performAfterDelay(-5.0, record("negative delay"));
    EXPECT_TRUE(log.empty()) << "nothing runs inline";
    // A run of no length still handles what is already due. The call with the negative delay comes
    // out ahead of the posted one although it was queued after it.
    loop.runFor(0.0);
    EXPECT_EQ(log, (std::vector<std::string>{"negative delay", "posted"}));
    loop.runFor(5.0);
    // The two delayed calls and the timer due at 1001 come out in the order they were scheduled,
    // so both kinds share one queue order. "late" was queued first but is due at 1002, and time
    // counts before order of arrival.
    EXPECT_EQ(log, (std::vector<std::string>{"negative delay", "posted", "a", "timer", "b", "late"}));
}

TEST_F(RunLoopTest, CallbackMayInvalidateOrReplaceItsOwnTimer) {
    struct Owner {
        RunLoop& loop;
        std::vector<std::string>& log;
        Timer timer;
        int ticks = 0;
        void start() {
            // The second tick assigns a new timer over the one whose callback is running. That
            // ends the repeating timer, hence no tick at 1003, and the running callback has to
            // stay usable until it returns.
            timer = loop.scheduleTimer(1.0, true, [this] {
                log.push_back("tick");
                if (++ticks == 2)
                    timer = loop.scheduleTimer(0.5, false, [this] { shot(); });
            });
        }
        void shot() {
            log.push_back("shot");
            // Starting the repeating timer again from inside the one-shot's own callback.
            start();
            ticks = 10;
        }
    } owner{loop, log, {}};
    owner.start();
    loop.runFor(4.0);
    // 1001 tick, 1002 tick (replaced), 1002.5 shot (restarts), 1003.5 tick
    EXPECT_EQ(log, (std::vector<std::string>{"tick", "tick", "shot", "tick"}));

    Timer self;
    int count = 0;
    self = loop.scheduleTimer(1.0, true, [&] {
        if (++count == 3)
            self.invalidate();
    });
    // The restarted timer still repeats, and would otherwise go on ticking through the second run.
    owner.timer.invalidate();
    loop.runFor(10.0);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(self.isValid());
}

TEST_F(RunLoopTest, DestroyingTheOwnerCancelsItsTimersAndCalls) {
    struct Owner {
        Timer timer;
        DelayedCalls calls;
        explicit Owner(RunLoop& loop) : calls(loop) {}
    };
    bool ran = false;
    {
        Owner owner(loop);
        owner.timer = loop.scheduleTimer(1.0, true, [&] { ran = true; });
        owner.calls.performAfterDelay(1.0, [&] { ran = true; });
        // Validity travels with the move: the source handle no longer counts as valid, and the
        // timer stays scheduled under its new one.
        Timer moved = std::move(owner.timer);
        EXPECT_FALSE(owner.timer.isValid());
        EXPECT_TRUE(moved.isValid());
        // Moved back so that it is the owner's destructor, not that of the local handle, that
        // cancels the timer.
        owner.timer = std::move(moved);
    }
    // Both callbacks would have been due at 1001, well within this run.
    loop.runFor(5.0);
    EXPECT_FALSE(ran);
}

TEST_F(RunLoopTest, CancellingDropsOnlyThatTargetsPendingCalls) {
    DelayedCalls first(loop);
    DelayedCalls second(loop);
    first.performAfterDelay(1.0, record("first"));
    second.performAfterDelay(1.0, record("second"));
    first.performAfterDelay(0.5, [&] {
        log.push_back("first early");
        // Cancels its own later call; the running one finishes normally.
        first.cancelPreviousPerformRequests();
        first.performAfterDelay(2.0, record("first again"));
    });
    EXPECT_EQ(first.pendingCount(), 2u);
    loop.runFor(5.0);
    // The early call runs at 1000.5, drops the one due at 1001 and queues another for 1002.5. The
    // second target's call at 1001 is untouched, although it was due at the same moment as the
    // dropped one.
    EXPECT_EQ(log, (std::vector<std::string>{"first early", "second", "first again"}));
    EXPECT_EQ(first.pendingCount(), 0u);
}

TEST_F(RunLoopTest, TheNextCallsDateIsTheEarliestWaitingAndMovesWithTheWallClock) {
    DelayedCalls calls(loop);
    EXPECT_FALSE(calls.nextCallDate());
    calls.performAfterDelay(2.0, record("late"));
    calls.performAfterDelay(0.5, record("early"));
    // An assertion that ends the test on failure, because the optional is dereferenced just below.
    ASSERT_EQ(calls.nextCallDate(), Date(1000.5));
    // Running until that date runs the call due then, and only it.
    loop.runUntil(*calls.nextCallDate());
    EXPECT_EQ(log, (std::vector<std::string>{"early"}));
    EXPECT_EQ(calls.nextCallDate(), Date(1002.0));
    // The wall clock set an hour on: what waits stays as far from now as it was.
    clock.setNow(Date(4600.5));
    loop.wallClockMoved(3600.0);
    // The remaining call was 1.5 s away, at 1002 seen from 1000.5, and is still 1.5 s away from
    // 4600.5.
    EXPECT_EQ(calls.nextCallDate(), Date(4602.0));
    calls.cancelPreviousPerformRequests();
    EXPECT_FALSE(calls.nextCallDate());
}

TEST_F(RunLoopTest, RestartedCountdownFiresOnlyOnce) {
    // A countdown restarted on every event, as the auto-lock timer is: only the last one fires.
    DelayedCalls calls(loop);
    Timer countdown;
    int locks = 0;
    int ticks = 0;
    // Lives through all the churn of cancelled items around it.
    Timer steady = loop.scheduleTimer(1.0, true, [&] { ++ticks; });
    // The clock advances by 100 s in all while the loop is not running, so the steady timer's
    // firings fall behind. Assigning to countdown drops the previous timer, just as the cancel
    // drops the previous call.
    for (int i = 0; i < 10000; ++i) {
        calls.cancelPreviousPerformRequests();
        calls.performAfterDelay(600.0, [&] { ++locks; });
        countdown = loop.scheduleTimer(600.0, false, [&] { ++locks; });
        clock.advance(0.01);
    }
    loop.runFor(1000.0);
    // One delayed call and one countdown timer survive, both queued in the last pass at about
    // 1099.99 and so due near 1700.
    EXPECT_EQ(locks, 2);
    // Late once at 1100 (the earlier firings skipped), then every second to 2100.
    EXPECT_EQ(ticks, 1001);
}

TEST_F(RunLoopTest, AnHourReplaysEventByEvent) {
    int ticks = 0;
    int samples = 0;
    Timer timer = loop.scheduleTimer(1.0, true, [&] { ++ticks; });
    DelayedCalls feed(loop);
    // The function queues itself again through a reference to this variable, which therefore has
    // to outlive the run.
    std::function<void()> sample = [&] {
        if (++samples < 30 * 3600)
            feed.performAfterDelay(1.0 / 30.0, sample);
    };
    feed.performAfterDelay(1.0 / 30.0, sample);
    // The extra half second gives room for rounding: 108000 steps of 1/30 s need not add up to
    // exactly 3600, yet the last sample still falls inside the run, and the tick due at 4601 stays
    // outside it.
    loop.runFor(3600.5);
    EXPECT_EQ(ticks, 3600);
    EXPECT_EQ(samples, 30 * 3600);
    EXPECT_EQ(seconds(), 4600.5);
}

TEST_F(RunLoopTest, ZeroIntervalRepeatingTimerDoesNotSpin) {
    int count = 0;
    Timer timer = loop.scheduleTimer(0.0, true, [&] { ++count; });
    loop.runFor(0.01);
    EXPECT_GT(count, 0);
    // The virtual clock moves on only as far as the next event, so a step of zero would keep the
    // run from ending. The bound fits a step of at least 0.1 ms: 100 firings in 0.01 s, and one
    // more for the edge.
    EXPECT_LE(count, 101);
}

TEST_F(RunLoopTest, CallsPostedFromOtherThreadsRunInOrderOnTheLoop) {
    std::vector<int> order;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            loop.post([&order, i] { order.push_back(i); });
    });
    // Joining first means the 100 calls are queued before the loop runs, so a run of no length
    // takes them all. The vector needs no lock, as it is touched only on this thread.
    poster.join();
    loop.runFor(0.0);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

TEST(RunLoopRealTimeTest, PostWakesASleepingLoop) {
    RealClock realClock;
    RunLoop loop(&realClock);
    std::atomic<bool> ran{false};
    // Nothing else is scheduled: without the wake-up, run() would sleep for good.
    std::thread poster([&] {
        loop.post([&] {
            ran = true;
            loop.stop();
        });
    });
    // The post may arrive before run() starts or while it sleeps; run() has to return in either
    // case.
    loop.run();
    poster.join();
    EXPECT_TRUE(ran);
}

TEST(RunLoopRealTimeTest, TimersFireInRealTime) {
    RealClock realClock;
    RunLoop loop(&realClock);
    int count = 0;
    Timer timer = loop.scheduleTimer(0.001, true, [&] {
        if (++count == 3)
            loop.stop();
    });
    // The timer is still repeating when stop() is called, so a count of exactly 3 also shows that
    // no further firing slips in before run() returns.
    loop.run();
    EXPECT_EQ(count, 3);
}

TEST(RunLoopMainTest, MainLoopFollowsTheInstalledClock) {
    VirtualClock clock(Date(500.0));
    ScopedClock use(clock);
    std::vector<std::string> log;
    // The virtual clock has to be installed before this, so that the timer is due at 501 and not
    // at a date taken from the real clock.
    Timer timer = Timer::scheduled(1.0, false, [&] { log.push_back("timer"); });
    std::thread worker([&] { RunLoop::performOnMain([&] { log.push_back("from worker"); }); });
    worker.join();
    RunLoop::main().runFor(2.0);
    EXPECT_EQ(log, (std::vector<std::string>{"from worker", "timer"}));
    EXPECT_EQ(clock.now(), Date(502.0));
}
