// What the user enters on a day reaches that day's file, and no other, while the date moves under a
// screen that holds the day: a time zone crossed while History has a stored day open, a date left
// and reached again while the meter's lap details are open, a stored day that becomes the day in
// progress. Every entry is stored whatever the day's distance, and a clear that cannot remove its
// file fails the run.

#include "engine/run/RunCommand.h"
#include "model/Day.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Home.h"
#include "tests/engine/run/FileFlags.h"
#include "tests/engine/shell/ShellTest.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Kind = platform::AccelGenerator::Kind;

class SharedDaysTest : public ShellTest {
protected:
    void TearDown() override {
        RunCommand::clearStop();
        ShellTest::TearDown();
    }

    enum class Motion { walkRestWalk, standing, walkThenStand };

    // The recording of a walk, a rest and a walk again, of standing only, or of a minute's walk and
    // standing after it.
    std::string recording(Motion motion) {
        platform::AccelGenerator generator(5);
        if (motion == Motion::walkRestWalk) {
            generator.add({Kind::walk, 110.0, 180.0});
            generator.add({Kind::stand, 0.0, 120.0});
            generator.add({Kind::walk, 110.0, 180.0});
        } else if (motion == Motion::walkThenStand) {
            generator.add({Kind::walk, 110.0, 60.0});
            generator.add({Kind::stand, 0.0, 180.0});
        } else {
            generator.add({Kind::stand, 0.0, 240.0});
        }
        const std::string path = m_root + "/motion.csv";
        EXPECT_TRUE(generator.recording().write(path).ok());
        return path;
    }

    std::string home() const { return m_root + "/run-home"; }

    void newHome() {
        fs::remove_all(home());
        platform::Home::setRoot(home());
        fs::create_directories(platform::Home::documents());
    }

    // A stored day of one lap per entry, each of that many steps walked in the morning.
    static void storeDay(CalendarDate date, std::initializer_list<uint32_t> lapSteps) {
        Day day(date);
        day.laps.clear();
        double hour = 7.0;
        for (uint32_t steps : lapSteps) {
            auto lap = std::make_shared<Lap>();
            lap->start = date.midnight().addingTimeInterval(hour * 3600.0);
            lap->stop = lap->start->addingTimeInterval(steps / 2.0);
            lap->timeWalk = steps / 2.0;
            lap->stepsWalk = steps;
            lap->distanceWalk = float(steps) * 0.7f;
            day.laps.push_back(std::move(lap));
            hour += 2.0;
        }
        ASSERT_TRUE(Day::saveDay(day, date));
    }

    platform::Expected<RunCommand::Totals> run(const std::string& script,
                                               Motion motion = Motion::walkRestWalk) {
        m_clock.setNow(platform::Calendar::localDate(2012, 3, 5, 10, 0));
        const std::string path = m_root + "/days.script";
        std::ofstream(path) << script;
        RunCommand::Options o;
        o.home = home();
        o.accel = recording(motion);
        o.script = path;
        return RunCommand::run(o);
    }

    static bool stored(CalendarDate date) { return fs::exists(Day::getFilePath(date)); }
    static std::unique_ptr<Day> read(CalendarDate date) { return Day::loadDay(date); }

    // The day file and lap that hold these notes, if any does.
    static std::optional<std::pair<CalendarDate, size_t>> holderOf(const std::string& notes) {
        for (CalendarDate date : Day::readDaysArchivesFull()) {
            const auto day = read(date);
            for (size_t i = 0; i < day->laps.size(); ++i)
                if (day->laps[i]->notes == notes)
                    return std::pair(date, i);
        }
        return std::nullopt;
    }
};

constexpr CalendarDate kDec9{2026, 12, 9};
constexpr CalendarDate kDec10{2026, 12, 10};
constexpr CalendarDate kDec12{2026, 12, 12};

// A stored day opened in History, then the zone changes west: on the same date and over midnight.
// The edit and the clear are of the day opened, whose file is named by its date, not by an instant
// read in the zone now in force.
TEST_F(SharedDaysTest, aStoredDayOpenAcrossAZoneChangeWestIsTheOneEditedOrCleared) {
    struct Case {
        const char* name;
        const char* before; // the zone and the clock while History opens the day
        const char* after;  // the zone it changes to, the day still open
    };
    const Case cases[] = {
        {"the same date", "zone Europe/Ljubljana\nclock 2026-12-13 12:00\n", "zone Europe/London\n"},
        {"over midnight", "zone Europe/Ljubljana\nclock 2026-12-14 00:20\n", "zone America/New_York\n"},
    };
    // 12-10 is the newest stored day: the first row of History's list.
    const std::string open = "wait 5\ntab History\nwait 1\nbar left\nwait 1\ncell moreTable 1 0\nwait 1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("edited");
            newHome();
            storeDay(kDec9, {2464});
            storeDay(kDec10, {6195, 3750});
            auto totals =
                run(std::string(c.before) + open + "cell dayTable 5 0\nwait 1\ncell lapTable 5 0\nwait 1\n" +
                    c.after + "wait 1\nsegment feelingSelector 3\ntype notesTextView Zone west notes\n" +
                    "tap heartrateButton\nwait 1\ntype heartrateField 66\nback\nbar left\nwait 1\n");
            ASSERT_TRUE(totals.ok()) << totals.error().message;
            const auto dec9 = read(kDec9);
            ASSERT_EQ(dec9->laps.size(), 1u);
            EXPECT_EQ(dec9->getSteps(), 2464u);
            EXPECT_FALSE(dec9->laps[0]->notes.has_value());
            EXPECT_FALSE(dec9->laps[0]->hasHeartbeatRecords());
            const auto dec10 = read(kDec10);
            ASSERT_EQ(dec10->laps.size(), 2u);
            EXPECT_EQ(dec10->getSteps(), 6195u + 3750u);
            EXPECT_EQ(dec10->laps[0]->notes, "Zone west notes");
            EXPECT_EQ(dec10->laps[0]->feelingType, 4);
            EXPECT_TRUE(dec10->laps[0]->hasHeartbeatRecords());
        }
        {
            SCOPED_TRACE("cleared");
            newHome();
            storeDay(kDec9, {2464});
            storeDay(kDec10, {6195, 3750});
            auto totals = run(std::string(c.before) + open + c.after +
                              "wait 1\ncell dayTable 6 0\nwait 1\nsheet 0\nwait 1\n");
            ASSERT_TRUE(totals.ok()) << totals.error().message;
            EXPECT_FALSE(stored(kDec10));
            ASSERT_TRUE(stored(kDec9));
            EXPECT_EQ(read(kDec9)->getSteps(), 2464u);
        }
    }
}

// The meter's lap details stay open while the date leaves and comes back: the engine goes on with
// the very record the screen edits, so the entries made after the return reach the file.
TEST_F(SharedDaysTest, theMetersLapDetailsKeepTheirEditsOnceTheDateCameBack) {
    struct Case {
        const char* name;
        const char* leaveAndReturn; // from a new lap's details, open until the end
        CalendarDate date;          // the date the lap is on
    };
    const Case cases[] = {
        {"a clock put right over midnight",
         "zone Europe/Ljubljana\nclock 2026-12-13 23:59:00\nwait 90\ntap newLapButton\nsheet 1\nwait 1\n"
         "clock 2026-12-13 23:59:30\nwait 40\n",
         {2026, 12, 14}},
        {"a year typo put right",
         "zone UTC\nclock 2026-12-14 10:00\nwait 60\ntap newLapButton\nsheet 1\nwait 1\n"
         "clock 2027-12-14 10:01\nwait 30\nclock 2026-12-14 10:02\nwait 5\n",
         {2026, 12, 14}},
        {"a zone east and back",
         "zone Europe/London\nclock 2026-12-13 23:30\nwait 30\ntap newLapButton\nsheet 1\nwait 1\n"
         "zone Europe/Ljubljana\nwait 30\nzone Europe/London\nwait 5\n",
         {2026, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newHome();
        auto totals =
            run(std::string(c.leaveAndReturn) +
                "segment feelingSelector 1\ntype notesTextView After the date came back\n"
                "tap heartrateButton\nwait 1\ntype heartrateField 88\nback\nwait 5\nback\nwait 200\n");
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        const auto holder = holderOf("After the date came back");
        ASSERT_TRUE(holder.has_value());
        EXPECT_EQ(holder->first, c.date);
        const auto day = read(holder->first);
        const Lap& lap = *day->laps.at(holder->second);
        EXPECT_EQ(lap.feelingType, 2);
        EXPECT_NE(std::find(lap.heartrates.begin(), lap.heartrates.end(), 88u), lap.heartrates.end());
    }
}

// The meter's pulse timer, open while the date leaves and comes back, by the clock and by the zone.
TEST_F(SharedDaysTest, theMetersPulseTimerKeepsItsCountOnceTheDateCameBack) {
    struct Case {
        const char* name;
        const char* leaveAndReturn;
        CalendarDate date;
    };
    const Case cases[] = {
        {"a clock put right over midnight",
         "zone UTC\nclock 2026-12-13 23:59:00\nwait 30\ntap pulseButton\nwait 1\nclock 2026-12-14 00:10\n"
         "wait 30\nclock 2026-12-13 23:59:40\nwait 5\n",
         {2026, 12, 13}},
        {"a zone east and back",
         "zone Europe/London\nclock 2026-12-13 23:30\nwait 30\ntap pulseButton\nwait 1\n"
         "zone Europe/Ljubljana\nwait 30\nzone Europe/London\nwait 5\n",
         {2026, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newHome();
        auto totals = run(std::string(c.leaveAndReturn) + "type heartrateField 77\nwait 5\nback\nwait 200\n");
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        ASSERT_TRUE(stored(c.date));
        const auto day = read(c.date);
        const bool counted = std::any_of(day->laps.begin(), day->laps.end(), [](const auto& lap) {
            return std::find(lap->heartrates.begin(), lap->heartrates.end(), 77u) != lap->heartrates.end();
        });
        EXPECT_TRUE(counted);
    }
}

// A stored day open in History becomes the day in progress (the clock set back onto it): History
// and the engine hold one record, so History's edit stays, and its clear is not undone by the
// next autosave.
TEST_F(SharedDaysTest, aStoredDayThatBecomesTheDayInProgressKeepsHistorysEditsAndClears) {
    const std::string open =
        "zone UTC\nclock 2026-12-13 12:00\nwait 20\ntab History\nwait 1\nbar left\nwait 1\n"
        "cell moreTable 1 0\nwait 1\n";
    {
        SCOPED_TRACE("edited");
        newHome();
        storeDay(kDec12, {50000});
        auto totals =
            run(open + "cell dayTable 5 0\nwait 1\ncell lapTable 5 0\nwait 1\nclock 2026-12-12 12:00\n"
                       "wait 5\nsegment feelingSelector 1\ntype notesTextView Became the day in progress\n"
                       "bar left\nwait 1\ntab 0\nwait 150\n");
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        const auto day = read(kDec12);
        EXPECT_GE(day->getSteps(), 50000u);
        EXPECT_EQ(day->laps.at(0)->notes, "Became the day in progress");
        EXPECT_EQ(day->laps.at(0)->feelingType, 2);
    }
    {
        SCOPED_TRACE("cleared");
        newHome();
        storeDay(kDec12, {50000});
        auto totals =
            run(open + "clock 2026-12-12 12:00\nwait 5\ncell dayTable 6 0\nwait 1\nsheet 0\nwait 1\n"
                       "tab 0\nwait 150\n");
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        // The walk after the clear may store a new day; the stored steps are gone.
        if (stored(kDec12)) {
            EXPECT_LT(read(kDec12)->getSteps(), 50000u);
        }
    }
}

// A lap cleared on a stored day that has become the day in progress: the engine walks on in that
// day's last lap, so the running lap is zeroed and kept, never removed (the earlier lap would
// become the running one and take the steps walked next). The earlier lap keeps its steps.
TEST_F(SharedDaysTest, aLapClearedOnAStoredDayThatBecameTheDayInProgressIsZeroedNotRemoved) {
    newHome();
    storeDay(kDec12, {50000, 30000});
    // A stored day lists its laps oldest first: row 1 is the one the engine goes on with.
    auto totals = run("zone UTC\nclock 2026-12-13 12:00\nwait 20\ntab History\nwait 1\nbar left\nwait 1\n"
                      "cell moreTable 1 0\nwait 1\ncell dayTable 5 1\nwait 1\nclock 2026-12-12 12:00\n"
                      "wait 5\ncell lapTable 7 0\nwait 1\nsheet 0\nwait 1\ntab 0\nwait 150\n");
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    const auto day = read(kDec12);
    ASSERT_EQ(day->laps.size(), 2u);
    EXPECT_EQ(day->laps[0]->getSteps(), 50000u);
    EXPECT_GT(day->laps[1]->getSteps(), 0u) << "the steps walked after the clear";
    EXPECT_LT(day->laps[1]->getSteps(), 30000u);
}

// Standing only, the day has no distance: what the user entered is stored all the same, from the
// meter and from History, however the screen is left.
TEST_F(SharedDaysTest, anEntryOnADayWithoutDistanceIsStored) {
    struct Case {
        const char* name;
        const char* script;
        int feeling;
    };
    const Case cases[] = {
        {"the meter's lap details",
         "tap newLapButton\nsheet 1\nwait 1\nsegment feelingSelector 0\ntype notesTextView Rest day notes\n"
         "tap heartrateButton\nwait 1\ntype heartrateField 61\nback\nback\nwait 100\n",
         1},
        {"History's lap details, left by another tab",
         "tab History\nwait 1\ncell todayTable 5 0\nwait 1\ncell lapTable 5 0\nwait 1\nsegment "
         "feelingSelector 2\n"
         "type notesTextView Rest day notes\ntap heartrateButton\nwait 1\ntype heartrateField 58\nback\n"
         "tab 0\nwait 100\n",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newHome();
        auto totals =
            run(std::string("zone UTC\nclock 2026-12-13 10:00\nwait 10\n") + c.script, Motion::standing);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        EXPECT_EQ(totals->walkSteps + totals->jogSteps + totals->runSteps, 0u);
        const CalendarDate date{2026, 12, 13};
        ASSERT_TRUE(stored(date));
        const auto day = read(date);
        EXPECT_EQ(day->getCurrentLap().notes, "Rest day notes");
        EXPECT_EQ(day->getCurrentLap().feelingType, c.feeling);
        EXPECT_TRUE(day->getCurrentLap().hasHeartbeatRecords());
    }
}

// More's removal of days and History's clear go through the records' owner: whoever holds a
// removed or cleared day when it goes (History's screens left open on it, the meter's lap details
// holding a date the clock left, the engine's day in progress inside the range, a range picked
// before a zone change) writes none of it back, whatever happens next (the run ends, the date comes
// back, the autosave runs). Every day file is read back afterwards.
TEST_F(SharedDaysTest, aRemovedDayStaysRemovedWhoeverHeldIt) {
    enum What { Gone, Steps, FewerThanTheRun, NoRating };
    struct Expect {
        CalendarDate date;
        What what;
        uint32_t steps = 0;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<CalendarDate, uint32_t>> stored;
        std::string script;
        std::vector<Expect> expect;
        Motion motion = Motion::walkRestWalk;
    };
    constexpr CalendarDate kNov14{2026, 11, 14}, kDec11{2026, 12, 11}, kDec13{2026, 12, 13},
        kDec14{2026, 12, 14};
    const std::vector<std::pair<CalendarDate, uint32_t>> week = {
        {kDec10, 2000}, {kDec11, 3000}, {kDec12, 4000}, {kDec13, 5000}};
    // More > Settings > Reset > "Remove collected days data": the page, an optional start picked,
    // then Remove, confirmed, and the page left.
    const std::string page = "tab More\nwait 1\ncell moreTable 2 0\nwait 1\ncell settingsTable 2 0\nwait 1\n"
                             "tap resetCollectedDataButton\nwait 1\n";
    const std::string fromDec11 = "tap setStartButton\nwait 1\npick picker 2026-12-11\nback\nwait 1\n";
    const std::string remove = "bar right\nwait 1\nsheet 0\nwait 1\nbar left\nwait 1\n";
    // History's list, newest first: row 1 is 12-12.
    const std::string dec12 = "tab History\nwait 1\nbar left\nwait 1\ncell moreTable 1 1\nwait 1\n";
    const std::vector<Expect> elevenToThirteenGone = {
        {kDec10, Steps, 2000}, {kDec11, Gone}, {kDec12, Gone}, {kDec13, Gone}};
    const Case cases[] = {
        {"History's lap details left open on a removed day until the run ends", week,
         "zone UTC\nclock 2026-12-14 10:00\nwait 5\n" + dec12 +
             "cell dayTable 5 0\nwait 1\ncell lapTable 5 0\n"
             "wait 1\n" +
             page + fromDec11 + remove + "tab 0\nwait 5\n",
         elevenToThirteenGone},
        {"History's lap details, History shown again after the removal", week,
         "zone UTC\nclock 2026-12-14 10:00\nwait 5\n" + dec12 +
             "cell dayTable 5 0\nwait 1\ncell lapTable 5 0\n"
             "wait 1\n" +
             page + fromDec11 + remove + "tab History\nwait 1\ntab 0\nwait 5\n",
         elevenToThirteenGone},
        {"History's Lap table left open on a removed day", week,
         "zone UTC\nclock 2026-12-14 10:00\nwait 5\n" + dec12 + "cell dayTable 5 0\nwait 1\n" + page +
             fromDec11 + remove + "tab History\nwait 1\ntab 0\nwait 5\n",
         elevenToThirteenGone},
        {"the range picked before a zone change west", week,
         "zone Europe/Ljubljana\nclock 2026-12-14 12:00\nwait 5\n" + page + fromDec11 +
             "zone Europe/London\nwait 1\n" + remove + "tab 0\nwait 5\n",
         elevenToThirteenGone},
        {"the range picked before a zone change east", week,
         "zone Europe/Ljubljana\nclock 2026-12-14 12:00\nwait 5\n" + page + fromDec11 +
             "zone Asia/Tokyo\nwait 1\n" + remove + "tab 0\nwait 5\n",
         elevenToThirteenGone},
        {"the clock set back into the range: the day in progress is removed",
         week,
         "zone UTC\nclock 2026-12-14 10:00\nwait 5\n" + page + fromDec11 +
             "clock 2026-12-13 12:00\nwait 1\n" + remove + "tab 0\nwait 120\n",
         {{kDec10, Steps, 2000}, {kDec11, Gone}, {kDec12, Gone}, {kDec13, FewerThanTheRun}}},
        {"the oldest day thirty days back: the range ends today",
         {{kNov14, 2000}},
         "zone UTC\nclock 2026-12-14 10:00\nwait 120\n" + page + remove + "tab 0\nwait 5\n",
         {{kNov14, Gone}, {kDec14, FewerThanTheRun}}},
        {"the range ends today, and the user stands still after the removal",
         {{kNov14, 2000}},
         "zone UTC\nclock 2026-12-14 10:00\nwait 80\n" + page + remove + "tab 0\nwait 5\n",
         {{kNov14, Gone}, {kDec14, Gone}},
         Motion::walkThenStand},
        {"the meter's lap details rated on a date the clock left, removed, and the date comes back",
         {},
         "zone UTC\nclock 2026-12-14 10:00\nwait 60\ntap newLapButton\nsheet 1\nwait 1\n"
         "segment feelingSelector 1\nback\nwait 1\nclock 2027-12-14 10:01\nwait 5\n" +
             page + remove + "clock 2026-12-14 10:03\nwait 70\n",
         {{kDec14, NoRating}}},
        {"the meter's lap details rated on a date the clock left, History clears it, the date comes back",
         {},
         "zone UTC\nclock 2026-12-14 10:00\nwait 60\ntap newLapButton\nsheet 1\nwait 1\n"
         "segment feelingSelector 1\nback\nwait 1\nclock 2027-12-14 10:01\nwait 5\ntab History\nwait 1\n"
         "bar left\nwait 1\ncell moreTable 1 0\nwait 1\ncell dayTable 6 0\nwait 1\nsheet 0\nwait 1\ntab 0\n"
         "clock 2026-12-14 10:03\nwait 70\n",
         {{kDec14, NoRating}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newHome();
        for (const auto& [date, steps] : c.stored)
            storeDay(date, {steps});
        auto totals = run(c.script, c.motion);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        const uint32_t walked = totals->walkSteps + totals->jogSteps + totals->runSteps;
        for (const Expect& e : c.expect) {
            SCOPED_TRACE(Day::getFilePath(e.date));
            if (e.what == Gone) {
                EXPECT_FALSE(stored(e.date));
                continue;
            }
            // A missing file fails this check only: the other cases still report.
            if (!stored(e.date)) {
                ADD_FAILURE() << "no day file";
                continue;
            }
            const auto day = read(e.date);
            if (e.what == Steps) {
                EXPECT_EQ(day->getSteps(), e.steps);
            } else if (e.what == FewerThanTheRun) {
                // The recording walks on after the removal: those steps are the day's.
                EXPECT_GT(day->getSteps(), 0u);
                EXPECT_LT(day->getSteps(), walked) << "only the steps walked after the removal";
            } else {
                for (const auto& lap : day->laps)
                    EXPECT_EQ(lap->feelingType, 0);
            }
        }
    }
}

// "Clear whole today data" whose file cannot be removed: the day would come back at the next
// launch, so the run fails, naming the day.
TEST_F(SharedDaysTest, aClearThatCannotRemoveTheFileFailsTheRun) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file undeletable";
    newHome();
    auto walked = run("wait 60\n");
    ASSERT_TRUE(walked.ok()) << walked.error().message;
    const CalendarDate today{2012, 3, 5};
    const std::string file = Day::getFilePath(today);
    ASSERT_TRUE(stored(today));
    if (!setImmutable(file, true))
        GTEST_SKIP() << "no way to make a file undeletable here";
    auto cleared =
        run("wait 1\ntab History\nwait 1\ncell todayTable 6 0\nsheet 0\nwait 70\n", Motion::standing);
    ASSERT_TRUE(setImmutable(file, false));
    ASSERT_FALSE(cleared.ok());
    EXPECT_NE(cleared.error().message.find("2012-03-05"), std::string::npos) << cleared.error().message;
}

// The report gives a day file the run did not write (a clear that could not remove it) as the
// day's file, whose figures it prints, and "none" only when there is no file.
TEST_F(SharedDaysTest, theReportNamesADayFileTheRunLeftAsItWas) {
    newHome();
    const CalendarDate today{2012, 3, 5};
    storeDay(today, {44});
    RunCommand::Totals totals;
    RunCommand::DayTotals day;
    day.date = "2012-03-05";
    day.steps = 44;
    day.dayFile = Day::getFilePath(today);
    totals.days.push_back(day);
    EXPECT_NE(RunCommand::report(totals).find("Day file:    " + day.dayFile + " (not changed by this run)\n"),
              std::string::npos)
        << RunCommand::report(totals);
    fs::remove(day.dayFile);
    EXPECT_NE(RunCommand::report(totals).find("Day file:    none ("), std::string::npos);
}

} // namespace
