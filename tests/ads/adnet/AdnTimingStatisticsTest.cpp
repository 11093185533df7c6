/*
 * These tests drive the timing and statistics classes on a virtual clock and check what they
 * report and what they leave in the user defaults. A timing measures uptime, a manager stores a
 * named set of timings under one defaults key, and the shared statistics object combines counters,
 * flags and timings into the parameters of an ad request. Taking those parameters also clears
 * click data, so the order of calls matters. Launches and restarts are imitated by building a
 * second manager, swapping the clock or device, or releasing the shared object.
 */
#include "AdNetTestSupport.h"
#include "ads/adnet/ADNRequest.h"
#include "ads/adnet/ADNTiming.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

class AdnTimingTest : public AdNetTest {};

TEST_F(AdnTimingTest, measuresAndEnds) {
    ADNTiming timing("prl");
    // Ending a timing that was not started is harmless: it reads 0 and stays inactive.
    timing.end();
    EXPECT_EQ(timing.elapsedMilliseconds(), 0u);
    EXPECT_FALSE(timing.isActive());
    timing.start();
    m_clock.advance(0.75);
    EXPECT_EQ(timing.elapsedMilliseconds(), 750u); // running: time since start
    m_clock.advance(0.75);
    timing.end();
    EXPECT_EQ(timing.elapsedMillisecondsString(), "1500");
    m_clock.advance(1.0);
    // A second end moves the end point instead of being ignored: 1.5 seconds had been measured,
    // and one more makes 2500.
    timing.end();
    EXPECT_EQ(timing.elapsedMilliseconds(), 2500u);
    timing.reset();
    EXPECT_EQ(timing.startSeconds(), 0.0);
}

// Thirty days are 2,592,000,000 ms, more than a signed 32-bit number holds but within an unsigned
// one. Sixty days would be 5,184,000,000, so the result stops at 4,294,967,295 instead of wrapping
// round to a small figure.
TEST_F(AdnTimingTest, longTimingsStayPositiveAndSaturate) {
    ADNTiming timing("ptime");
    timing.start();
    m_clock.advance(30.0 * 86400.0);
    EXPECT_EQ(timing.elapsedMillisecondsString(), "2592000000");
    m_clock.advance(30.0 * 86400.0);
    EXPECT_EQ(timing.elapsedMilliseconds(), 4294967295u);
    EXPECT_EQ(timing.elapsedMillisecondsString(), "4294967295");
}

TEST_F(AdnTimingTest, nullValueLeavesTheOldOne) {
    ADNTiming timing("pcl");
    timing.setValue(platform::Value("x"), "pai");
    // A missing value is no way to delete a key; the call leaves the stored "x" alone.
    timing.setValue(std::nullopt, "pai");
    EXPECT_EQ(timing.valueForKey("pai"), platform::Value("x"));
}

TEST_F(AdnTimingTest, managerPersistsUnderItsKeyAndReadsBack) {
    {
        ADNTimingManager manager("shared");
        EXPECT_EQ(manager.userDefaultsKey(), "adnet_timing_shared");
        ADNTiming& timing = manager.addTimingWithCategory("pcl");
        timing.start();
        timing.setValue(platform::Value("abc"), "pai");
        manager.addTimingWithCategory("prl");
        // Adding a category again puts a new timing in place of the old one. Only this second
        // "prl" is started, so the active state read back below proves which of the two was kept,
        // and the list holds two timings, not three.
        manager.addTimingWithCategory("prl").start(); // replaces the first
    }
    m_clock.advance(2.0);
    // The first manager is gone by now, so what this one knows comes from the defaults. The stored
    // start still counts: the two seconds that passed between the managers are part of the elapsed
    // time.
    ADNTimingManager again("shared");
    ASSERT_TRUE(again.timingForCategory("pcl"));
    EXPECT_EQ(again.timingForCategory("pcl")->valueForKey("pai"), platform::Value("abc"));
    EXPECT_EQ(again.timingForCategory("pcl")->elapsedMilliseconds(), 2000u);
    EXPECT_TRUE(again.timingForCategory("prl")->isActive());
    ASSERT_EQ(again.timings().size(), 2u);
    again.removeTiming(again.timings().front());
    EXPECT_EQ(again.categories(), std::vector<std::string>{again.timings().front().category()});
}

TEST_F(AdnTimingTest, managerSavesWhenTheApplicationTerminates) {
    ADNTimingManager manager("t");
    manager.addTimingWithCategory("x").start();
    // The manager is still alive when the defaults are read, so its destruction can't be what
    // stored the timing.
    platform::NotificationCenter::defaultCenter().post(platform::Application::kWillTerminate);
    auto stored = platform::UserDefaults::standard().objectForKey("adnet_timing_t");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->find("x"));
}

TEST_F(AdnTimingTest, settingThePhonesClockMovesNoTiming) {
    struct Case {
        const char* name;
        double moved; // seconds the wall clock is set by, back when negative
    } cases[] = {
        {"set back an hour", -3600.0}, {"set back a year", -365.0 * 86400.0}, {"set forward a day", 86400.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ADNTiming timing("prl");
        timing.start();
        m_clock.advance(0.5);
        // Setting the date leaves the uptime where it was, while advance moves the uptime on. An
        // elapsed time taken from dates would be off by the whole jump, here negative or a day too
        // long.
        m_clock.setNow(m_clock.now().addingTimeInterval(c.moved));
        EXPECT_EQ(timing.elapsedMilliseconds(), 500u); // running
        m_clock.advance(0.25);
        timing.end();
        EXPECT_EQ(timing.elapsedMilliseconds(), 750u);
    }
}

// The stored start is an uptime reading, so it stays usable when the date is set back, but means
// nothing once the uptime has begun again.
TEST_F(AdnTimingTest, storedTimingsMeasureAcrossAClockSetBackButNotAcrossARestart) {
    m_clock.advance(100.0);
    {
        ADNTimingManager manager("shared");
        manager.addTimingWithCategory("ptime").start();
    }
    // By date the start now lies almost an hour in the future, yet the next manager must still
    // report the two seconds of uptime.
    m_clock.setNow(m_clock.now().addingTimeInterval(-3600.0));
    m_clock.advance(2.0);
    {
        ADNTimingManager later("shared");
        ASSERT_TRUE(later.timingForCategory("ptime"));
        EXPECT_EQ(later.timingForCategory("ptime")->elapsedMilliseconds(), 2000u);
    }
    // A restarted device counts its uptime from nothing again, whatever its date says.
    platform::VirtualClock restarted(m_clock.now().addingTimeInterval(3600.0));
    platform::ScopedClock useRestarted(restarted);
    // The new uptime is 10 seconds and the stored start was read after at least 100, so the start
    // would lie in the future and the timing is dropped. The date would not reveal this: it reads
    // just 12 seconds after the start. The device object is left unchanged here, so the uptime
    // alone has to show the restart.
    restarted.advance(10.0);
    ADNTimingManager afterRestart("shared");
    EXPECT_FALSE(afterRestart.timingForCategory("ptime"));
}

// A run of the program is a start of the phone, whose uptime counts from nothing again: a timing
// kept by the last run is dropped even when its reading lies below the new uptime.
TEST_F(AdnTimingTest, storedTimingsFromAnEarlierStartOfThePhoneAreDropped) {
    m_clock.advance(5.0);
    {
        ADNTimingManager manager("shared");
        manager.addTimingWithCategory("ptime").start();
    }
    const platform::Device before = platform::Device::current();
    // The clock runs on here and only the device changes. With a start read 60 seconds earlier the
    // uptime looks plausible, so the manager must tell from the device that the reading belongs to
    // another start of the phone.
    platform::Device::current() = platform::Device(); // the next run's phone
    m_clock.advance(60.0);                            // its uptime already past the stored reading
    {
        ADNTimingManager afterRestart("shared");
        EXPECT_FALSE(afterRestart.timingForCategory("ptime"));
        // A timing begun on the new device is stored in place of the dropped one and must load
        // normally, which shows that the device check rejects old readings and not simply
        // everything stored.
        afterRestart.addTimingWithCategory("ptime").start();
    }
    m_clock.advance(2.0);
    ADNTimingManager sameStart("shared");
    ASSERT_TRUE(sameStart.timingForCategory("ptime"));
    EXPECT_EQ(sameStart.timingForCategory("ptime")->elapsedMilliseconds(), 2000u);
    // The current device is shared by the whole process, so the earlier one is put back for the
    // tests that follow.
    platform::Device::current() = before;
}

// Two launches on one home: what the first ended is kept, with its data, whatever the uptime of
// the phone the second one runs on; what was still running survives only on the same start.
TEST_F(AdnTimingTest, endedTimingsReachTheNextLaunchAndRunningOnesOnlyTheSameStart) {
    // The two uptimes for a new start fall on either side of the stored readings, which are taken
    // after about 100 seconds. A plain comparison of uptimes would catch the 3-second case but
    // miss the 600-second one.
    struct Case {
        const char* name;
        bool newStart; // the next launch is a new start of the phone
        double uptime; // of that phone when the manager loads (same start: seconds later)
        bool runningKept;
    } cases[] = {
        {"next launch, its uptime past the stored readings", true, 600.0, false},
        {"next launch, its uptime below the stored readings", true, 3.0, false},
        {"same start of the phone", false, 2.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one defaults key, so what the last case stored is removed first.
        platform::UserDefaults::standard().removeObjectForKey("adnet_timing_shared");
        m_clock.advance(100.0);
        {
            ADNTimingManager first("shared");
            first.addTimingWithCategory("ptime").start();
            ADNTiming& load = first.addTimingWithCategory("prl");
            load.start();
            ADNTiming& click = first.addTimingWithCategory("pcl");
            click.start();
            click.setValue(platform::Value("AB12"), "pai");
            // The click ends after 0.25 seconds and the load after 0.25 + 1.25 = 1.5, while
            // "ptime" keeps running. The second manager should therefore read 250 and 1500
            // whatever its uptime.
            m_clock.advance(0.25);
            click.end();
            m_clock.advance(1.25);
            load.end();
        }
        platform::VirtualClock restarted(m_clock.now());
        restarted.advance(c.uptime);
        // The replacement clock is installed only for a new start and stays in force until the end
        // of this pass. It is declared after the clock it uses, so it is removed before that clock
        // is destroyed.
        std::optional<platform::ScopedClock> useRestarted;
        if (c.newStart) {
            launchAgain();
            useRestarted.emplace(restarted);
        } else {
            m_clock.advance(c.uptime);
        }
        ADNTimingManager second("shared");
        ASSERT_TRUE(second.timingForCategory("prl"));
        EXPECT_EQ(second.timingForCategory("prl")->elapsedMillisecondsString(), "1500");
        EXPECT_FALSE(second.timingForCategory("prl")->isActive());
        ASSERT_TRUE(second.timingForCategory("pcl"));
        EXPECT_EQ(second.timingForCategory("pcl")->elapsedMilliseconds(), 250u);
        EXPECT_EQ(second.timingForCategory("pcl")->keysAndValues(), (platform::Dictionary{{"pai", "AB12"}}));
        ASSERT_EQ(second.timingForCategory("ptime") != nullptr, c.runningKept);
        if (c.runningKept) {
            // The running timing spans both launches: 1.5 seconds in the first and 2 before the
            // second manager loads.
            EXPECT_EQ(second.timingForCategory("ptime")->elapsedMilliseconds(), 3500u);
        }
    }
}

class AdnStatisticsTest : public AdNetTest {};

TEST_F(AdnStatisticsTest, snapshotClearsAllButRequestsAndPtime) {
    auto& stats = ADNStatistics::sharedStatistics();
    stats.incrementAdRequestCount();
    stats.startTimingNamed("ptime");
    stats.startTimingNamed("prl");
    stats.setBreakOutToSafari();
    stats.incrementPageNavigationCount();
    // One click does three things: it raises "pcc", starts the "pcl" timing and keeps the link's
    // "ai" value as "pai".
    stats.urlForClick("http://ads.example.com/c?ai=AB12");
    m_clock.advance(1.0);
    auto first = stats.parameters();
    EXPECT_EQ(first.at("pcc"), platform::Value(1));
    EXPECT_EQ(first.at("pcbo"), platform::Value(1));
    EXPECT_EQ(first.at("plpnc"), platform::Value(1));
    EXPECT_EQ(first.at("pai").asString(), "AB12");
    EXPECT_EQ(first.at("prl").asString(), "1000");
    EXPECT_TRUE(first.count("pcl"));
    EXPECT_FALSE(first.count("date"));
    // Taking the first snapshot has already cleared the click data, so this one must be down to
    // the session id and the request count. "ptime" is erased from both sides before comparing;
    // any other leftover key would break the equality.
    auto second = stats.parameters();
    platform::Dictionary expected{{"session_id", first.at("session_id")}, {"ptime", "2000"}, {"preqs", 1}};
    m_clock.advance(0); // the second snapshot reads the same clock
    second.erase("ptime");
    expected.erase("ptime");
    EXPECT_EQ(second, expected);
}

// A flag is 1 however often it is set, and cleared it leaves no entry behind (not a 0).
TEST_F(AdnStatisticsTest, flagsAreOneWhileSetAndAbsentWhenCleared) {
    auto& stats = ADNStatistics::sharedStatistics();
    // Member pointers let one loop run every named flag through the same steps, with the key under
    // which its setter and resetter should act.
    struct Case {
        const char* key;
        void (ADNStatistics::*set)();
        void (ADNStatistics::*reset)();
    };
    const Case cases[] = {
        {"pcbo", &ADNStatistics::setBreakOutToSafari, &ADNStatistics::resetBreakOutToSafari},
        {"aoi_timedout", &ADNStatistics::setAppOpenInterstitialTimeOut,
         &ADNStatistics::resetAppOpenInterstitialTimeOut},
        {"aoi_nofill", &ADNStatistics::setAppOpenInterstitialNoFill,
         &ADNStatistics::resetAppOpenInterstitialNoFill},
        {"pclb", &ADNStatistics::setClickBackgroundedApp, &ADNStatistics::resetClickBackgroundedApp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        (stats.*c.set)();
        (stats.*c.set)();
        ASSERT_TRUE(stats.core().numberForKey(c.key));
        EXPECT_EQ(stats.core().numberForKey(c.key)->integerValue(), 1);
        (stats.*c.reset)();
        EXPECT_EQ(stats.core().objectForKey(c.key), nullptr);
        EXPECT_FALSE(stats.parameters().count(c.key));

        // The generic setter has to reach the same entry as the named one. The snapshot both
        // reports the flag and removes it, hence the fresh set before the generic reset is tried.
        stats.setFlagWithParameterName(c.key);
        EXPECT_EQ(stats.parameters().at(c.key), platform::Value(1));
        EXPECT_EQ(stats.core().objectForKey(c.key), nullptr) << "a snapshot clears every flag";
        stats.setFlagWithParameterName(c.key);
        stats.resetFlagWithParameterName(c.key);
        EXPECT_EQ(stats.core().objectForKey(c.key), nullptr);
    }
}

TEST_F(AdnStatisticsTest, notCountedClicks) {
    auto& stats = ADNStatistics::sharedStatistics();
    // These schemes are handled inside the app or load nothing, so the address comes back
    // unchanged and no click is counted.
    for (const char* url : {"about:blank", "gmsg://x/click?u=y", "adnet://launch?url=x"})
        EXPECT_EQ(stats.urlForClick(url), url);
    EXPECT_FALSE(stats.parameters().count("pcc"));
}

TEST_F(AdnStatisticsTest, ppclWithoutClickIsDropped) {
    auto& stats = ADNStatistics::sharedStatistics();
    // "ppcl" depends on a click: with no "pcl" timing present the snapshot leaves it out, and
    // asking for it must not create a "pcl" either.
    stats.startTimingNamed("ppcl");
    auto snapshot = stats.parameters();
    EXPECT_FALSE(snapshot.count("ppcl"));
    EXPECT_FALSE(snapshot.count("pcl"));
}

// The click of one launch, ended as its full-screen view closed, goes out with the first ad
// request of the next launch, the click's own data with it.
TEST_F(AdnStatisticsTest, theNextLaunchsAdRequestReportsTheLastLaunchsEndedTimings) {
    auto& stats = ADNStatistics::sharedStatistics();
    stats.startTimingNamed("ptime");
    stats.urlForClick("http://ads.example.com/c?ai=AB12");
    m_clock.advance(1.5);
    // Ending the click is what lets it cross the launch; its 1500 ms no longer depend on the
    // uptime. "ptime" is left running and so is dropped.
    stats.endTimingNamed("pcl");
    launchAgain();
    platform::Dictionary sent = ADNRequest().parameters();
    ASSERT_TRUE(sent.count("pcl"));
    EXPECT_EQ(sent.at("pcl"), platform::Value("1500"));
    ASSERT_TRUE(sent.count("pai"));
    EXPECT_EQ(sent.at("pai"), platform::Value("AB12"));
    EXPECT_FALSE(sent.count("ptime")) << "running on the phone's earlier start";
}

TEST_F(AdnStatisticsTest, requestCountSurvivesARestart) {
    ADNStatistics::sharedStatistics().incrementAdRequestCount();
    ADNStatistics::sharedStatistics().incrementAdRequestCount();
    // Releasing the shared object discards its memory, so the next call builds a new one from the
    // defaults. Two requests were counted before, and the increment returns the new total, 3.
    ADNStatistics::releaseSharedStatistics();
    EXPECT_EQ(ADNStatistics::sharedStatistics().incrementAdRequestCount(), 3);
}

TEST_F(AdnStatisticsTest, countersAndFlagsReachTheDiskWhenTheApplicationEnds) {
    struct Ending {
        const char* name;
        void (platform::Application::*step)();
    } endings[] = {{"terminate", &platform::Application::terminate},
                   {"background", &platform::Application::enterBackground}};
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        // The first pass leaves the application terminated, so its state is reset before the next
        // ending is tried.
        platform::Application::shared().reset();
        auto& stats = ADNStatistics::sharedStatistics(); // the process's one, never released here
        // The request count is compared with the returned value, not with 1, because snapshots
        // keep it: the second pass continues where the first stopped. The click count is cleared
        // at the end of a pass and is 1 both times.
        int64_t requests = stats.incrementAdRequestCount();
        stats.incrementClickCount();
        stats.setBreakOutToSafari();
        (platform::Application::shared().*ending.step)();
        // What the next launch reads: the defaults file itself.
        platform::UserDefaults onDisk(platform::UserDefaults::standard().path());
        auto saved = onDisk.objectForKey("adnet_stats_shared");
        ASSERT_TRUE(saved && saved->isDictionary());
        const platform::Dictionary& entries = saved->asDictionary();
        EXPECT_EQ(entries.at("preqs").integerValue(), requests);
        EXPECT_EQ(entries.at("pcc").integerValue(), 1);
        EXPECT_EQ(entries.at("pcbo").integerValue(), 1);
        EXPECT_TRUE(onDisk.objectForKey("adnet_timing_shared"));
        stats.parameters(); // clears the click count and the flag
    }
}

TEST_F(AdnStatisticsTest, aChangeIsSavedAtTheEndOfItsTurn) {
    ADNStatistics::sharedStatistics().incrementAdRequestCount();
    // The application does not end here and the statistics are not released, so this turn of the
    // run loop has to do the saving. Its zero length means that no waiting time is needed.
    platform::RunLoop::main().runFor(0.0);
    platform::UserDefaults onDisk(platform::UserDefaults::standard().path());
    auto saved = onDisk.objectForKey("adnet_stats_shared");
    ASSERT_TRUE(saved && saved->isDictionary());
    EXPECT_EQ(saved->asDictionary().at("preqs").integerValue(), 1);
}

TEST_F(AdnStatisticsTest, sessionIdsDiffer) {
    // The id is copied out first, as the object it comes from is about to be released.
    uint64_t first = ADNStatistics::sharedStatistics().sessionId();
    ADNStatistics::releaseSharedStatistics();
    EXPECT_NE(ADNStatistics::sharedStatistics().sessionId(), first);
}

// A setter checks the kind of its value and ignores a wrong one, so a refused call neither
// replaces what is stored (the 5 stays) nor creates an entry ("s" stays absent). The getters make
// no such check.
TEST_F(AdnStatisticsTest, typedSettersRefuseOtherKinds) {
    auto& core = ADNStatistics::sharedStatistics().core();
    core.setNumber(5, "n");
    core.setNumber(platform::Value("text"), "n");
    EXPECT_EQ(*core.objectForKey("n"), platform::Value(5));
    core.setString(platform::Value(1), "s");
    EXPECT_FALSE(core.objectForKey("s"));

    using Setter = void (ADNStatisticsCore::*)(const platform::Value&, const std::string&);
    using Getter = const platform::Value* (ADNStatisticsCore::*)(const std::string&) const;
    struct Kind {
        const char* key;
        Setter set;
        Getter get;
        platform::Value value;
    };
    const Kind kinds[] = {
        {"string", &ADNStatisticsCore::setString, &ADNStatisticsCore::stringForKey, platform::Value("x")},
        {"number", &ADNStatisticsCore::setNumber, &ADNStatisticsCore::numberForKey, platform::Value(2.5)},
        {"date", &ADNStatisticsCore::setDate, &ADNStatisticsCore::dateForKey,
         platform::Value(platform::Date(7.0))},
        {"array", &ADNStatisticsCore::setArray, &ADNStatisticsCore::arrayForKey,
         platform::Value(platform::Array{1, "a"})},
        {"dictionary", &ADNStatisticsCore::setDictionary, &ADNStatisticsCore::dictionaryForKey,
         platform::Value(platform::Dictionary{{"k", 1}})},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.key);
        // Only a value of the setter's own kind is stored; every getter hands back what is stored.
        for (const Kind& other : kinds)
            if (&other != &kind)
                (core.*kind.set)(other.value, kind.key);
        EXPECT_FALSE(core.objectForKey(kind.key));
        (core.*kind.set)(kind.value, kind.key);
        for (const Kind& other : kinds)
            if (&other != &kind)
                (core.*kind.set)(other.value, kind.key);
        ASSERT_TRUE((core.*kind.get)(kind.key));
        EXPECT_EQ(*(core.*kind.get)(kind.key), kind.value);
        // These compare pointers, not values: whichever typed getter is asked, it returns the
        // stored object itself, even for a key holding another kind.
        for (const Kind& other : kinds)
            EXPECT_EQ((core.*other.get)(kind.key), core.objectForKey(kind.key)) << other.key;
    }
}

TEST_F(AdnStatisticsTest, clickTrackingPathOnlyFromTheAdServer) {
    ADNSettings::shared().serverAddress = "http://ads.example.com";
    auto& stats = ADNStatistics::sharedStatistics();
    // The click comes first because it starts the "pcl" timing that the tracking path is attached
    // to and that the checks below dereference.
    stats.urlForClick("http://ads.example.com/c");
    // This host merely contains the server's name, so the host has to match as a whole; a looser
    // text search would accept it. From the real server's address only the tail of the path is
    // kept: /aclk/777 becomes "k/777".
    stats.addClickTrackingURL("http://evil-ads.example.com.net/pagead/x");
    EXPECT_FALSE(stats.timingNamed("pcl")->valueForKey("pit"));
    stats.addClickTrackingURL("http://ads.example.com/aclk/777");
    EXPECT_EQ(stats.timingNamed("pcl")->valueForKey("pit"), platform::Value("k/777"));
}

} // namespace
