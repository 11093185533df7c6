/*
 * Checks how a day's laps gather figures and how the day goes to its dated archive file and back.
 * Most tests build a Day in memory, save it into the documents folder and compare what
 * Day::loadDay reads back; others write the file themselves, through Python or by patching its
 * property list, to see how foreign or damaged content is read. The test clock stands at
 * 2012-03-05 10:00 UTC unless a test moves it, and file names, default lap times and the stamps of
 * damaged copies follow from it. A save writes nothing for a day without distance or a manual
 * entry, which is why so many tests add some metres first.
 */
#include "model/Day.h"

#include "ModelTest.h"
#include "Python.h"
#include "model/Config.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <utility>

using platform::Calendar;
using platform::Date;
namespace fs = std::filesystem;

namespace {

// Works directly on the files in the documents folder, next to the Day calls under test, so a test
// can tell what was really written from what Day reports.
class DayTest : public ModelTest {
protected:
    std::string pathOf(const std::string& name) const { return documents() + "/" + name; }

    void touch(const std::string& name) {
        // The name may contain a subfolder, as in the listing test, so its parent folder has to
        // exist before the write.
        fs::create_directories(fs::path(pathOf(name)).parent_path());
        // A failed ASSERT leaves this helper, not the test that called it; the test goes on with
        // the failure recorded.
        ASSERT_TRUE(platform::writeFileAtomically(pathOf(name), std::string_view("x")));
    }

    // Looks at the top level of the folder and takes in whatever lies there, subfolders included.
    // The set makes comparisons independent of the order in which the file system lists its
    // entries.
    std::set<std::string> documentNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(documents()))
            names.insert(entry.path().filename().string());
        return names;
    }

    // A day whose current lap started at the given local time and walked the given distance.
    static std::unique_ptr<Day> walkedDay(Date start, float meters) {
        // The day takes its own date from the clock here, in its constructor. The start passed in
        // goes to the lap alone, so it doesn't decide the file the day is saved to.
        auto day = std::make_unique<Day>();
        day->getCurrentLap().start = start;
        day->getCurrentLap().distanceWalk = meters;
        day->getCurrentLap().stepsWalk = 10;
        return day;
    }
};

TEST_F(DayTest, aNewDayHasOneEmptyLapAndSumsOverItsLaps) {
    Day day;
    ASSERT_EQ(day.laps.size(), 1u);
    EXPECT_EQ(day.getTime(), 0u);
    EXPECT_EQ(day.getSteps(), 0u);
    EXPECT_EQ(day.getDistance(), 0.0f);
    EXPECT_EQ(day.getCalories(), 0.0f);

    day.addSteps(10);
    day.addDistance(7.5f);
    day.addTime(60.7);
    day.addCalories(1.5f);
    // Kept as a pointer across newLap(): the laps are held through pointers, so the first lap
    // stays where it is when the list grows.
    Lap* first = &day.getCurrentLap();
    day.newLap();
    EXPECT_NE(&day.getCurrentLap(), first);
    day.addSteps(5);
    day.addDistance(2.5f);
    day.addTime(30.6);
    // A negative average is stored as 0 and a fraction is cut, so -3.0 and 12.9 become 0 and 12.
    // Both land in the current lap, which is the second one by now.
    day.addStepsAvg(-3.0f);
    day.addStepsAvg(12.9f);
    EXPECT_EQ(day.getSteps(), 15u);
    EXPECT_EQ(day.getDistance(), 10.0f);
    // Seconds are cut lap by lap before they are added: 60.7 gives 60 and 30.6 gives 30, in total
    // 90. Adding first and cutting afterwards would give 91.
    EXPECT_EQ(day.getTime(), 90u);
    EXPECT_EQ(day.getCalories(), 1.5f);
    EXPECT_EQ(day.getCurrentLap().steps, (std::vector<uint32_t>{0, 12}));
    // Steps added without a speed having been given count as walked.
    EXPECT_EQ(first->stepsWalk, 10u);
    // deInit lets nothing go: the sums stay.
    day.deInit();
    EXPECT_EQ(day.laps.size(), 2u);
    EXPECT_EQ(day.getSteps(), 15u);
}

TEST_F(DayTest, resetStatsClearsTheCurrentLapButKeepsItsHeartRatesAndNotes) {
    Day day;
    day.addSteps(10);
    day.addDistance(7.5f);
    day.addSpeedAvg(4.0f);
    day.addAltitudeAvg(500.0f);
    day.addLocation(platform::Location({1.0, 2.0}, 3.0, 4.0, 5.0, Date(6.0)));
    day.addHeartrate(70);
    // The reset works on the lap in place, so this reference shows the lap both before and after
    // it.
    Lap& lap = day.getCurrentLap();
    lap.timeRun = 5.0;
    lap.notes = "kept";
    lap.feelingType = 2;
    const auto start = lap.start;
    day.resetStats();
    // The reset steps leave no minute in progress.
    EXPECT_EQ(lap.unsampledSteps, 0u);
    EXPECT_EQ(lap.getSteps(), 0u);
    EXPECT_EQ(lap.getDistance(), 0.0f);
    EXPECT_EQ(lap.timeRun, 0.0);
    EXPECT_TRUE(lap.speeds.empty() && lap.altitudes.empty() && lap.locations.empty());
    EXPECT_EQ(lap.heartrates, std::vector<uint32_t>{70});
    EXPECT_EQ(lap.notes, "kept");
    EXPECT_EQ(lap.feelingType, 2);
    EXPECT_EQ(lap.start, start);
    // The day's answers follow from what its lap still holds: the pulse of 70 survived the reset,
    // the altitude of 500 did not.
    EXPECT_TRUE(day.hasHeartBeats());
    EXPECT_FALSE(day.hasAltitudes());
}

// A minute sample appends one figure to each series, its steps in whole steps as the altitude and
// accuracies are; it ends the minute in progress, so only steps stored after it leave one running.
// A lap read from its file has no minute in progress.
TEST_F(DayTest, aMinuteSampleAppendsItsFiguresAndEndsTheMinuteInProgress) {
    Day day;
    day.addSteps(30);
    day.addSteps(12);
    EXPECT_EQ(day.getCurrentLap().unsampledSteps, 42u);
    // The sample's own 57.9 steps go into the series, cut to 57; the 42 steps counted since the
    // last sample are not used for it, merely cleared. Altitude and accuracies are cut the same
    // way, 310.9 to 310 and 8.5 to 8.
    day.addMinute({57.9f, 4.5f, 1.25f, 310.9f, 8.5f, 12.5f, 88});
    const Lap& lap = day.getCurrentLap();
    EXPECT_EQ(lap.steps, std::vector<uint32_t>{57});
    EXPECT_EQ(lap.unsampledSteps, 0u);
    EXPECT_EQ(lap.speeds, std::vector<float>{4.5f});
    EXPECT_EQ(lap.calories, std::vector<float>{1.25f});
    EXPECT_EQ(lap.altitudes, std::vector<uint32_t>{310});
    EXPECT_EQ(lap.hAccuracies, std::vector<uint32_t>{8});
    EXPECT_EQ(lap.vAccuracies, std::vector<uint32_t>{12});
    EXPECT_EQ(lap.heartrates, std::vector<uint32_t>{88});

    day.addSteps(7);
    EXPECT_EQ(lap.unsampledSteps, 7u);
    day.addDistance(10.0f);
    // The count of unsampled steps is not among the keys of the file, so the 7 steps counted here
    // do not come back as a running minute, though the live lap still has them.
    day.save();
    auto loaded = Day::loadDay(day.date());
    EXPECT_EQ(loaded->getCurrentLap().unsampledSteps, 0u);
    EXPECT_EQ(loaded->getCurrentLap().steps, std::vector<uint32_t>{57});
}

// A save in the middle of a minute writes that minute as the last sample of each series, its steps
// in whole steps; the live lap stays as it is.
TEST_F(DayTest, aSaveWithinAMinuteWritesThatMinuteAsTheLastSample) {
    // The fractions show which figures are cut when written: 31.6 steps become 31, an altitude of
    // 300.7 becomes 300 and the accuracies 8.9 and 12.2 become 8 and 12. Speed and calories stay
    // as they are.
    const Lap::MinuteFigures figures{31.6f, 5.0f, 1.5f, 300.7f, 8.9f, 12.2f, 90};
    struct Case {
        const char* name;
        int wholeMinutes;
        bool pulseEntered;
        bool minuteRuns;
        uint32_t stepsInMinute;
        std::vector<uint32_t> steps;
        std::vector<uint32_t> heartrates;
    };
    // A pulse entered by hand within the first minute already fills that minute's place, so the
    // file holds 76 alone, neither replaced by the 90 of the running minute nor followed by it.
    const Case cases[] = {
        {"no minute in progress", 1, false, false, 0, {20}, {70}},
        {"within the first minute", 0, false, true, 11, {31}, {90}},
        {"within the first minute, a pulse entered", 0, true, true, 11, {31}, {76}},
        {"after two whole minutes", 2, false, true, 11, {20, 20, 31}, {70, 70, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Day day;
        if (c.pulseEntered)
            day.getCurrentLap().heartrates = {76};
        for (int i = 0; i < c.wholeMinutes; ++i) {
            day.addSteps(20);
            // The accuracies of -1 and the altitude of 0 still take up an entry in their series.
            // Leaving them out would shift later minutes against the steps and fail the size check
            // below.
            day.addMinute({20.0f, 4.0f, 1.0f, 0.0f, -1.0f, -1.0f, 70});
        }
        // These 11 steps differ on purpose from the 31.6 in the figures: the written sample has to
        // come from the figures passed to the save, not from the lap's own count.
        day.addSteps(c.stepsInMinute);
        day.addDistance(10.0f);
        // A copy of the whole lap, not a reference, since a reference would change along with the
        // live lap and the comparison after the save would prove nothing.
        const Lap before = day.getCurrentLap();
        // The figures for the running minute are optional. Without them the save adds no sample,
        // as in the first case, where the single whole minute is all that is stored.
        day.save(Day::Pending{c.minuteRuns ? 4u : 0u, 2.0f, 0.1f,
                              c.minuteRuns ? std::optional(figures) : std::nullopt});
        const Lap& live = day.getCurrentLap();
        EXPECT_EQ(live.steps, before.steps);
        EXPECT_EQ(live.heartrates, before.heartrates);
        const auto stored = Day::loadDay(day.date());
        const Lap& written = stored->getCurrentLap();
        EXPECT_EQ(written.steps, c.steps);
        EXPECT_EQ(written.heartrates, c.heartrates);
        const size_t samples = c.steps.size();
        // The series run in parallel, one entry per minute, so they must have the same length as
        // the steps. ASSERT stops the test before back() could be called on an empty series, which
        // is undefined.
        for (size_t size : {written.speeds.size(), written.calories.size(), written.altitudes.size(),
                            written.hAccuracies.size(), written.vAccuracies.size()})
            ASSERT_EQ(size, samples);
        if (c.minuteRuns) {
            EXPECT_EQ(written.speeds.back(), 5.0f);
            EXPECT_EQ(written.calories.back(), 1.5f);
            EXPECT_EQ(written.altitudes.back(), 300u);
            EXPECT_EQ(written.hAccuracies.back(), 8u);
            EXPECT_EQ(written.vAccuracies.back(), 12u);
        }
    }
}

TEST_F(DayTest, onlyDaysThatCoveredDistanceAreSaved) {
    struct Case {
        const char* name;
        float meters;
        bool written;
    };
    // The comparison with the threshold is strict: 0.0002 m is not saved, 0.00021 m is. NaN
    // compares false with everything, so it counts as no distance.
    const Case cases[] = {
        {"0.1 mm", 0.0001f, false},
        {"exactly the threshold", 0.0002f, false},
        {"just above", 0.00021f, true},
        {"half a metre", 0.5f, true},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the case before must go first, or a save that writes nothing would look as
        // if it had written.
        fs::remove(pathOf("2012-03-05.day-archive"));
        walkedDay(m_clock.now(), c.meters)->save();
        EXPECT_EQ(platform::FileManager::fileExists(pathOf("2012-03-05.day-archive")), c.written);
        // saveDay() reports whether the day was stored, so a day too short to keep returns false
        // here, although nothing went wrong on disk.
        EXPECT_EQ(Day::saveDay(*walkedDay(m_clock.now(), c.meters), CalendarDate::of(m_clock.now())),
                  c.written);
    }
}

// What the user entered by hand is worth a file whatever the distance: the autosave, the save
// with figures pending and the store's own save all keep it.
TEST_F(DayTest, aDayWithoutDistanceIsSavedWhenItHoldsAnEntry) {
    struct Case {
        const char* name;
        std::function<void(Lap&)> enter;
        bool written;
    };
    // Notes that are set but empty are not an entry, so the day is dropped just like one where
    // nothing was touched.
    const Case cases[] = {
        {"nothing", [](Lap&) {}, false},
        {"empty notes", [](Lap& lap) { lap.notes = ""; }, false},
        {"notes", [](Lap& lap) { lap.notes = "Rest day"; }, true},
        {"a feeling", [](Lap& lap) { lap.feelingType = 1; }, true},
        {"a weather", [](Lap& lap) { lap.weatherType = 2; }, true},
        {"a terrain", [](Lap& lap) { lap.terrainType = 3; }, true},
        {"a pulse", [](Lap& lap) { lap.addHeartrate(61); }, true},
    };
    const std::string file = pathOf("2012-03-05.day-archive");
    for (const auto& c : cases) {
        // The entry may sit on a lap that is no longer current. In the second round an empty lap
        // follows it, so a save that looked at the current lap alone would lose the day.
        for (const bool onEarlierLap : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (onEarlierLap ? ", on an earlier lap" : ""));
            Day day(CalendarDate::of(m_clock.now()));
            c.enter(day.getCurrentLap());
            if (onEarlierLap)
                day.newLap();
            fs::remove(file);
            day.save();
            EXPECT_EQ(platform::FileManager::fileExists(file), c.written);
            fs::remove(file);
            // Three pending steps without distance don't make a day worth a file: the first two
            // cases still expect none.
            day.save(Day::Pending{3, 0.0f, 0.0f, std::nullopt});
            EXPECT_EQ(platform::FileManager::fileExists(file), c.written);
            fs::remove(file);
            EXPECT_EQ(Day::saveDay(day, day.date()), c.written);
        }
    }
}

// A day's file is named once, after the date the day began on: steps stored after midnight that
// move its lap's start, or a time zone that puts the day's instants on other dates, never send
// the day into another day's file.
TEST_F(DayTest, aDayIsFiledUnderTheDateItBeganOn) {
    // Half an hour before midnight on the 4th. The day created next takes this as its date, and
    // the clock then passes midnight while the day goes on.
    m_clock.setNow(Calendar::localDate(2012, 3, 4, 23, 30));
    auto day = std::make_unique<Day>();
    m_clock.setNow(Calendar::localDate(2012, 3, 5, 0, 5));
    // The first steps of the lap move its start to the moment they arrive, five past midnight on
    // the 5th. Naming the file after the lap's start would therefore put it under the wrong date.
    day->addSteps(10);
    day->addDistance(120.0f);
    // Makes sure the start really moved; without that the check of the file name would pass for
    // the wrong reason.
    ASSERT_EQ(Calendar::formatDay(day->getCurrentLap().start.value()), "2012-03-05");
    day->save();
    EXPECT_EQ(documentNames(), std::set<std::string>{"2012-03-04.day-archive"});
    auto loaded = Day::loadDay(CalendarDate::of(Calendar::localDate(2012, 3, 4, 12)));
    EXPECT_EQ(loaded->getDistance(), 120.0f);
    // The stored calories tell two cases apart: 0 for a file that holds none, and -1 for a date
    // without a file, as for the 3rd.
    EXPECT_EQ(Day::getCalories(CalendarDate::of(Calendar::localDate(2012, 3, 4))), 0.0f);
    EXPECT_EQ(Day::getCalories(CalendarDate::of(Calendar::localDate(2012, 3, 3))), -1.0f);

    // A new lap begun after midnight, saved with figures still pending.
    day->newLap();
    // The save with pending figures has to use the day's date too. The clock is past midnight and
    // the new lap began on the 5th, yet no second file may appear.
    day->save(Day::Pending{4, 3.0f, 0.2f, std::nullopt});
    EXPECT_EQ(documentNames(), std::set<std::string>{"2012-03-04.day-archive"});
    // A loaded day keeps the date it was loaded for.
    loaded->addDistance(5.0f);
    // This overwrites the file with the loaded copy, which has one lap and 120 + 5 = 125 m. The
    // other object in memory knows nothing of it.
    loaded->save();
    EXPECT_EQ(documentNames(), std::set<std::string>{"2012-03-04.day-archive"});
    EXPECT_EQ(Day::loadDay(CalendarDate::of(Calendar::localDate(2012, 3, 4)))->getDistance(), 125.0f);
    // A date without a file gives an empty day of that date.
    auto missing = Day::loadDay(CalendarDate::of(Calendar::localDate(2012, 3, 1, 9)));
    EXPECT_EQ(missing->date(), (CalendarDate{2012, 3, 1}));
    {
        // 2012-03-04 00:00 UTC is still the 3rd in New York.
        ScopedTimeZone west("America/New_York");
        // Writes the two-lap day over the loaded copy's file. Finding two laps afterwards proves
        // that this save went to that same file.
        day->save();
        EXPECT_EQ(documentNames(), std::set<std::string>{"2012-03-04.day-archive"});
        EXPECT_EQ(Day::loadDay(day->date())->laps.size(), 2u);
    }

    // Removes the file and leaves the figures in memory. The distance is still 120 m because the 3
    // m pending in the earlier save were written to the file but not added to the live day.
    day->purge();
    EXPECT_TRUE(documentNames().empty());
    EXPECT_EQ(day->getDistance(), 120.0f);
    // A purge does not end the day, so the next save simply creates its file again.
    day->save();
    EXPECT_EQ(documentNames().size(), 1u);
}

TEST_F(DayTest, removingALap) {
    auto day = walkedDay(m_clock.now(), 100.0f);
    Lap* only = &day->getCurrentLap();
    // A day keeps at least one lap, so removing its last one does nothing. The pointer stays good
    // and is used again further down.
    day->removeLap(only);
    EXPECT_EQ(day->laps.size(), 1u);
    Lap stranger;
    // A lap that doesn't belong to the day is ignored, and as nothing changed, no file is written
    // either.
    day->removeLap(&stranger);
    EXPECT_EQ(day->laps.size(), 1u);
    EXPECT_TRUE(documentNames().empty());

    day->newLap();
    day->addDistance(50.0f);
    day->removeLap(only);
    ASSERT_EQ(day->laps.size(), 1u);
    // There was no call to save() in this test: removeLap() stores the day itself once a lap is
    // really gone. The 50 m left are those of the second lap.
    EXPECT_EQ(Day::loadDay(CalendarDate::of(m_clock.now()))->getDistance(), 50.0f);
}

TEST_F(DayTest, removingTheLapThatCarriedTheDistanceRemovesTheFile) {
    auto day = walkedDay(m_clock.now(), 100.0f);
    Lap* walked = &day->getCurrentLap();
    // The new lap stays empty, so the 100 m of the first lap are the sole reason for the day to
    // have a file.
    day->newLap();
    day->save();
    ASSERT_EQ(Day::loadDay(CalendarDate::of(m_clock.now()))->laps.size(), 2u);

    // What remains has neither distance nor an entry, so it is not worth a file. The removal must
    // then delete the stored one instead of just skipping the write.
    day->removeLap(walked);
    EXPECT_EQ(day->laps.size(), 1u);
    // Otherwise the stale file would bring the removed lap back on the next load.
    EXPECT_FALSE(platform::FileManager::fileExists(Day::getFilePath(CalendarDate::of(m_clock.now()))));
    auto reloaded = Day::loadDay(CalendarDate::of(m_clock.now()));
    EXPECT_EQ(reloaded->laps.size(), 1u);
    EXPECT_EQ(reloaded->getDistance(), 0.0f);
}

TEST_F(DayTest, aFailedSaveIsLoggedAndTheNextSaveTriesAgain) {
    auto day = walkedDay(m_clock.now(), 10.0f);
    const std::string path = Day::getFilePath(CalendarDate::of(m_clock.now()));
    // A folder in the file's place makes the rename fail.
    fs::create_directories(path + "/blocker");
    {
        // Captures the log of this save alone. save() returns nothing, so the log is where the
        // failure shows here.
        platform::LogCapture capture;
        day->save();
        EXPECT_TRUE(capture.contains("the next save tries again"));
    }
    // The folder has an entry inside, so a plain remove would fail; it takes remove_all to free
    // the path for the second save.
    fs::remove_all(path);
    day->save();
    EXPECT_EQ(Day::loadDay(CalendarDate::of(m_clock.now()))->getDistance(), 10.0f);
}

TEST_F(DayTest, anUndecodableDayFileIsKeptAsideAndReadAsMissing) {
    // Begins with the signature of a binary property list, so a look at the first bytes is not
    // enough to reject it; the decoding itself has to fail.
    const std::string bytes = "bplist00 this is not an archive";
    const std::string path = Day::getFilePath(CalendarDate::of(m_clock.now()));
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view(bytes)));
    platform::LogCapture capture;
    auto day = Day::loadDay(CalendarDate::of(m_clock.now()));
    EXPECT_EQ(day->laps.size(), 1u);
    EXPECT_TRUE(capture.contains("kept it as"));
    // The suffix is the clock's time in UTC, which makes the name predictable here. The original
    // bytes are moved to it unchanged.
    const std::string kept = path + ".damaged-20120305T100000Z";
    ASSERT_TRUE(platform::FileManager::fileExists(kept));
    // The new day's save does not touch the damaged copy, and the listing ignores it.
    day->addDistance(5.0f);
    day->save();
    auto still = platform::readFile(kept);
    ASSERT_TRUE(still);
    EXPECT_EQ(std::string(still->begin(), still->end()), bytes);
    // The one date listed is that of the new file. The damaged copy lies in the same folder, but
    // its name does not end in the day extension.
    EXPECT_EQ(Day::readDaysArchivesFull(), std::vector<CalendarDate>{CalendarDate::of(m_clock.now())});
}

TEST_F(DayTest, listingsAreNewestFirstAtTheTopLevelOnlyInAnyZone) {
    for (const char* zone : {"UTC", "Europe/Berlin", "America/Sao_Paulo"}) {
        SCOPED_TRACE(zone);
        // Destroyed at the end of the round, so each zone applies to its own round and does not
        // leak into the next.
        ScopedTimeZone pinned(zone);
        for (const auto& name : documentNames())
            fs::remove_all(pathOf(name));
        // Today is the day Sao Paulo skipped midnight; Berlin changed its clocks on 2012-03-25
        // and 2012-10-28.
        m_clock.setNow(Calendar::localDate(2012, 10, 21, 12));
        // The first four names are good ones, among them 2012-10-28, which lies after the clock's
        // today and is listed all the same. The others fail for their own reasons: a wrong
        // extension, no date, a 30 February, a damaged copy, a subfolder and a doubled extension.
        for (const char* name : {"2012-10-21.day-archive", "2012-03-25.day-archive", "2012-10-28.day-archive",
                                 "2011-12-31.day-archive", "notes.txt", "garbage.day-archive",
                                 "2012-02-30.day-archive", "2012-03-02.day-archive.damaged-20120305T100000Z",
                                 "sub/2012-02-01.day-archive", "2012-03-03.day-archive.day-archive"})
            touch(name);
        const std::vector<CalendarDate> full = Day::readDaysArchivesFull();
        // A name with the extension twice is not the file loadDay() opens for its date.
        const std::vector<CalendarDate> expected = {
            {2012, 10, 28}, {2012, 10, 21}, {2012, 3, 25}, {2011, 12, 31}};
        EXPECT_EQ(full, expected);
        // Goes back from date to file name. A zone that shifted a date by a day while listing
        // would lead to a file that doesn't exist.
        for (CalendarDate date : full)
            EXPECT_TRUE(platform::FileManager::fileExists(Day::getFilePath(date)));
        std::vector<CalendarDate> withoutToday = expected;
        // Index 1 is 2012-10-21, today by the clock. readDaysArchives() leaves out the day in
        // progress, while the full listing includes it.
        withoutToday.erase(withoutToday.begin() + 1);
        EXPECT_EQ(Day::readDaysArchives(), withoutToday);
    }
}

TEST_F(DayTest, purgeDeletesTheInclusiveRange) {
    struct Case {
        const char* name;
        int fromDay, toDay; // days of March 2012
        std::set<int> kept;
    };
    // Both bounds belong to the range, so 1 to 5 leaves just the 6th of March. With the bounds
    // reversed, 5 and 1 go and 2 to 4 stay, unlike DayRecords::remove(), which removes nothing
    // then.
    const Case cases[] = {
        {"a range", 1, 5, {27, 28, 29, 6}},
        {"one day", 3, 3, {27, 28, 29, 1, 2, 4, 5, 6}},
        {"reversed bounds delete only the bounds", 5, 1, {27, 28, 29, 2, 3, 4, 6}},
        {"bounds without files", 0, 4, {27, 28, 5, 6}}, // day 0 of March is 29 February
    };
    // Days are written as bare numbers: 27 and above mean February, smaller ones March. The March
    // names get a fixed leading zero, so this works for single-digit days and no further.
    auto nameOf = [](int day) {
        return day >= 27 ? "2012-02-" + std::to_string(day) + ".day-archive"
                         : "2012-03-0" + std::to_string(day) + ".day-archive";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& name : documentNames())
            fs::remove_all(pathOf(name));
        for (int day : {27, 28, 29, 1, 2, 3, 4, 5, 6})
            touch(nameOf(day));
        // A file that is not a day must survive the purge, whatever the range.
        touch("notes.txt");
        // localDate() carries a day of 0 over into the month before, which is how the last case
        // reaches 29 February.
        Day::purgeDataFrom(CalendarDate::of(Calendar::localDate(2012, 3, c.fromDay)),
                           CalendarDate::of(Calendar::localDate(2012, 3, c.toDay)));
        std::set<std::string> expected{"notes.txt"};
        for (int day : c.kept)
            expected.insert(nameOf(day));
        EXPECT_EQ(documentNames(), expected);
    }
}

TEST_F(DayTest, pythonReadsADayFileAsAKeyedArchive) {
    // The lap starts at 08:30 although the clock says 10:00, so the output shows whether the
    // stored start is the lap's own or the time of the save.
    auto day = walkedDay(Calendar::localDate(2012, 3, 5, 8, 30), 1500.0f);
    day->addLocation(platform::Location({48.1, 11.5}, 500.0, 5.0, 7.0, Date(352629000.0)));
    day->addSpeedAvg(4.5f);
    // From here on the figures belong to the second lap, which gets no fixes and no speeds. In the
    // output it must appear with an empty list, not without the key.
    day->newLap();
    day->getCurrentLap().notes = "second";
    day->save();

    // Reads the file with Python's own plistlib, so writer and reader can't share a mistake. The
    // script follows the archive's references by index into $objects, checks the class names, and
    // insists on integers for times and counts and on reals for distances and calories. A missing
    // note is the reference to entry 0. For each lap it prints the latitudes, start, distance,
    // speeds and note.
    const char* script = R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    assert f.read(8) == b'bplist00'
    f.seek(0)
    d = plistlib.load(f)
assert d['$archiver'] == 'NSKeyedArchiver', d['$archiver']
objs = d['$objects']
def at(uid): return objs[uid.data]
def cname(o): return at(o['$class'])['$classname']
root = at(d['$top']['root'])
assert cname(root) == 'Day'
assert set(root) == {'$class', 'laps'}, set(root)
laps = at(root['laps'])
assert cname(laps) == 'NSMutableArray'
keys = set(sys.argv[2].split(','))
out = []
for ref in laps['NS.objects']:
    lap = at(ref)
    assert cname(lap) == 'Lap'
    assert set(lap) - {'$class'} == keys, sorted(set(lap) ^ keys)
    assert 'speeds' not in lap
    for k in ('timeWalk', 'stepsWalk', 'feelingType'):
        assert type(lap[k]) is int, k
    for k in ('distanceWalk', 'caloriesStand'):
        assert type(lap[k]) is float, k
    start = at(lap['start'])
    assert cname(start) == 'NSDate'
    locs = at(lap['locations'])
    for r in locs['NS.objects']:
        loc = at(r)
        assert cname(loc) == 'CLLocation'
        out.append(repr(loc['kCLLocationCodingKeyCoordinateLatitude']))
    speeds = [at(r) for r in at(lap['speeds-fixed'])['NS.objects']]
    notes = lap['notes']
    out.append(repr(start['NS.time']))
    out.append(repr(lap['distanceWalk']))
    out.append(repr(speeds))
    out.append('none' if notes.data == 0 else at(notes))
print(' '.join(out))
)";
    // The script compares these names with the keys of each lap as sets, so a key that is added,
    // dropped or renamed fails the test. That protects files already stored as well as other
    // readers of the format.
    const std::string keys =
        "timeStand,timeWalk,timeJog,timeRun,distanceWalk,distanceJog,distanceRun,caloriesStand,caloriesWalk,"
        "caloriesJog,caloriesRun,stepsWalk,stepsJog,stepsRun,calories,speeds-fixed,steps,locations,altitudes,"
        "hAccuracies,vAccuracies,heartrates,start,stop,notes,feelingType,weatherType,terrainType";
    // A failed assert in the script ends Python with a nonzero status, and its traceback becomes
    // the message of the check below.
    auto result = runPython(script, {Day::getFilePath(CalendarDate::of(m_clock.now())), keys});
    ASSERT_EQ(result.status, 0) << result.output;
    // 2012-03-05 08:30 UTC is 352629000 s after 2001-01-01; the second lap began at the clock's 10:00.
    EXPECT_EQ(result.output, "48.1 352629000.0 1500.0 [4.5] none 352634400.0 0.0 [] second\n");
}

TEST_F(DayTest, archivesWrittenByAnotherToolLoadAsDocumented) {
    // Builds keyed archives by hand. An object reserves its slot in $objects before its fields are
    // added, so its index is known while nested objects follow behind it. Numbers and booleans are
    // stored in place, other values as references, and None as reference 0. Each case becomes the
    // file of one date in January 2012, which the checks below load by day number.
    const char* script = R"(
import plistlib, sys, datetime, os
from plistlib import UID
REF = datetime.datetime(2001, 1, 1)
class Obj:
    def __init__(self, cls, fields): self.cls, self.fields = cls, fields
def Lap(**f): return Obj('Lap', f)
def Day(laps=None, **f):
    if laps is not None: f['laps'] = laps
    return Obj('Day', f)
def archive(root):
    objs, classes = ['$null'], {}
    def cls(name):
        if name not in classes:
            chain = [name, 'NSArray', 'NSObject'] if name == 'NSMutableArray' else [name, 'NSObject']
            objs.append({'$classname': name, '$classes': chain})
            classes[name] = UID(len(objs) - 1)
        return classes[name]
    def ref(v):
        if v is None: return UID(0)
        i = len(objs); objs.append(None)
        if isinstance(v, Obj):
            d = {k: (x if type(x) in (int, float, bool) else ref(x)) for k, x in v.fields.items()}
            d['$class'] = cls(v.cls)
        elif isinstance(v, list):
            d = {'NS.objects': [ref(x) for x in v], '$class': cls('NSMutableArray')}
        elif isinstance(v, datetime.datetime):
            d = {'NS.time': (v - REF).total_seconds(), '$class': cls('NSDate')}
        else:
            d = v
        objs[i] = d
        return UID(i)
    top = ref(root)
    return {'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': top}, '$objects': objs}
cases = {
    '2012-01-01': Day([Lap(distanceWalk=5.0, start=datetime.datetime(2012, 1, 1, 8, 0))]),
    '2012-01-02': Day([Lap(distanceWalk=1.0, heartrates=[60, 65], heartRate=72, speeds=[1.0, 2.0])]),
    '2012-01-03': Day([Lap(distanceWalk=1.0, heartRate=0)]),
    '2012-01-04': Day([Lap(stepsWalk='many', distanceWalk=2.5, steps=[1, 'two', 3.0, 7], calories='lots',
                           notes=5, start='yesterday', timeWalk=61.0, feelingType=2, stepsRun=-1)]),
    '2012-01-05': Day([]),
    '2012-01-06': Day(),
    '2012-01-07': Day(['junk', Lap(distanceWalk=3.0)]),
    '2012-01-08': Lap(distanceWalk=4.0),
    '2012-01-09': Day([Lap(distanceWalk=6.0, notes=None, calories=None, heartrates=None, locations=None)]),
    '2012-01-10': Day([Lap(distanceWalk=7.0, steps=[100, -5, 4294967291, 110, 1000000],
                           calories=[5.0, 3e38, -1e30, 6.0], altitudes=[120, 4000000000],
                           hAccuracies=[65, 4000000000], heartrates=[70, 4000000000, 80], heartRate=3e9,
                           **{'speeds-fixed': [5.0, float('nan'), -3e38, float('inf'), 6.5]})]),
}
for name, root in cases.items():
    with open(os.path.join(sys.argv[1], name + '.day-archive'), 'wb') as f:
        plistlib.dump(archive(root), f, fmt=plistlib.FMT_BINARY)
print('ok')
)";
    auto result = runPython(script, {documents()});
    ASSERT_EQ(result.status, 0) << result.output;
    auto load = [](int day) { return Day::loadDay(CalendarDate::of(Calendar::localDate(2012, 1, day))); };

    // Missing keys read as 0, as empty lists or as no note. A missing stop becomes the present
    // moment of the clock, while the start that was stored is kept.
    auto missingKeys = load(1);
    ASSERT_EQ(missingKeys->laps.size(), 1u);
    const Lap& sparse = *missingKeys->laps[0];
    EXPECT_EQ(sparse.distanceWalk, 5.0f);
    EXPECT_EQ(sparse.getSteps(), 0u);
    EXPECT_EQ(sparse.timeWalk, 0.0);
    EXPECT_TRUE(sparse.calories.empty() && sparse.speeds.empty() && sparse.locations.empty());
    EXPECT_FALSE(sparse.notes);
    EXPECT_EQ(sparse.start, Date(347097600.0)); // 2012-01-01 08:00 UTC
    EXPECT_EQ(sparse.stop, m_clock.now());

    auto legacyDay = load(2);
    const Lap& legacy = *legacyDay->laps[0];
    // An older file may carry a single heartRate beside the list. It is appended as the last
    // entry, so 60 and 65 are followed by 72.
    EXPECT_EQ(legacy.heartrates, (std::vector<uint32_t>{60, 65, 72}));
    EXPECT_TRUE(legacy.speeds.empty()); // only "speeds-fixed" is read
    // A single rate of 0 means that nothing was measured, so it adds no entry.
    EXPECT_TRUE(load(3)->laps[0]->heartrates.empty());

    // Must be in place before the next load, since the warnings about wrong types are written
    // while the file is read.
    platform::LogCapture capture;
    auto wrongDay = load(4);
    const Lap& wrong = *wrongDay->laps[0];
    EXPECT_EQ(wrong.stepsWalk, 0u);
    EXPECT_EQ(wrong.distanceWalk, 2.5f);
    // The text in second place becomes 0 and 3.0 is accepted as 3. Dropping the bad entry would
    // move the 7 to an earlier minute.
    EXPECT_EQ(wrong.steps, (std::vector<uint32_t>{1, 0, 3, 7})) << "every minute keeps its place";
    EXPECT_TRUE(wrong.calories.empty());
    EXPECT_FALSE(wrong.notes);
    // A start that isn't a date is treated like a missing one and falls back to the clock.
    EXPECT_EQ(wrong.start, m_clock.now());
    // A whole number stored as a real is accepted for a field that is written as an integer, so
    // another tool's choice of number type costs nothing.
    EXPECT_EQ(wrong.timeWalk, 61.0);
    EXPECT_EQ(wrong.feelingType, 2);
    EXPECT_EQ(wrong.stepsRun, 0u); // a negative count is damage
    EXPECT_TRUE(capture.contains("\"stepsWalk\""));

    // An empty list of laps and no list at all both load as one new lap, since adding steps or
    // distance relies on a current lap.
    for (int day : {5, 6}) {
        SCOPED_TRACE(day);
        auto repaired = load(day);
        ASSERT_EQ(repaired->laps.size(), 1u);
        repaired->addSteps(1); // the current lap exists
    }
    // The text among the laps is skipped and the real lap after it is kept, so the day comes back
    // with its 3 m and not as an empty one.
    auto mixed = load(7);
    ASSERT_EQ(mixed->laps.size(), 1u);
    EXPECT_EQ(mixed->getDistance(), 3.0f);

    // A key that refers to the null entry reads as if the key were missing, for lists and notes
    // alike.
    auto nils = load(9);
    ASSERT_EQ(nils->laps.size(), 1u);
    EXPECT_EQ(nils->getDistance(), 6.0f);
    EXPECT_TRUE(nils->getCurrentLap().calories.empty());
    EXPECT_TRUE(nils->getCurrentLap().locations.empty());
    EXPECT_FALSE(nils->getCurrentLap().notes);

    // Per-minute entries beyond what a minute holds read as 0, in their places; the accuracies,
    // which are never shown, keep whatever their type holds.
    platform::LogCapture damage;
    auto minutesDay = load(10);
    const Lap& minutes = *minutesDay->laps[0];
    EXPECT_EQ(minutes.distanceWalk, 7.0f);
    // 4294967291 is -5 wrapped around in 32 bits, so it is refused just as the -5 before it. The
    // limit itself, 1000000, is still good.
    EXPECT_EQ(minutes.steps, (std::vector<uint32_t>{100, 0, 0, 110, 1000000}));
    EXPECT_EQ(minutes.calories, (std::vector<float>{5.0f, 0.0f, 0.0f, 6.0f}));
    EXPECT_EQ(minutes.speeds, (std::vector<float>{5.0f, 0.0f, 0.0f, 0.0f, 6.5f}));
    EXPECT_EQ(minutes.altitudes, (std::vector<uint32_t>{120, 0}));
    EXPECT_EQ(minutes.hAccuracies, (std::vector<uint32_t>{65, 4000000000u}));
    // The rate of 4000000000 keeps its place as 0, because it stands in the per-minute list. The
    // single rate of 3e9 has no place to keep and is not appended.
    EXPECT_EQ(minutes.heartrates, (std::vector<uint32_t>{70, 0, 80}))
        << "the old single rate of 3e9 is damage";
    // The message counts the bad entries and gives the accepted range: here the second and third
    // of the five steps.
    EXPECT_TRUE(damage.contains("2 of the 5 entries of \"steps\" are not numbers from 0 to 1e+06"))
        << ::testing::PrintToString(damage.lines());

    // The archive itself is well formed, but its root is a Lap and not a Day. It is handled like
    // an unreadable file: put aside under a damaged name, with an empty day returned.
    auto notADay = load(8);
    EXPECT_EQ(notADay->laps.size(), 1u);
    EXPECT_EQ(notADay->getDistance(), 0.0f);
    EXPECT_TRUE(platform::FileManager::fileExists(pathOf("2012-01-08.day-archive.damaged-20120305T100000Z")));
}

// A damaged figure costs that figure only: the rest of the day is kept, and the day is saved again
// (a stored distance of -1e30 once kept every later save from writing).
TEST_F(DayTest, aDayWithADamagedFigureKeepsTheRestAndIsSavedAgain) {
    const Date date = Calendar::localDate(2012, 2, 1);
    const struct {
        const char* key;
        platform::Value stored;
    } cases[] = {{"distanceWalk", -1e30}, {"distanceWalk", 3e38}, {"stepsWalk", int64_t(-5)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.description());
        Day stored(CalendarDate::of(date));
        // The first lap stays intact and the second gets the damage. Their figures differ, so the
        // sums tell which of them was lost.
        stored.getCurrentLap().distanceWalk = 500.0f;
        stored.getCurrentLap().stepsWalk = 700;
        stored.newLap();
        stored.getCurrentLap().distanceWalk = 100.0f;
        stored.getCurrentLap().stepsWalk = 140;
        ASSERT_TRUE(Day::saveDay(stored, CalendarDate::of(date)));
        const std::string path = Day::getFilePath(CalendarDate::of(date));
        // Patches the stored file as raw property list data, since Day offers no way to write such
        // values on purpose.
        auto tree = platform::readPropertyListFile(path);
        ASSERT_TRUE(tree);
        // The second lap only.
        bool first = true;
        // Laps are recognised among the archived objects by their stepsWalk key. The exchange runs
        // for laps alone, thanks to the order of the conditions: it yields true once, which passes
        // over the first lap, and false afterwards.
        for (platform::Value& entry : tree->find("$objects")->asArray())
            if (entry.isDictionary() && entry.find("stepsWalk") && !std::exchange(first, false))
                entry.asDictionary().insert_or_assign(c.key, c.stored);
        ASSERT_TRUE(platform::writePropertyListFile(path, *tree, platform::PropertyListFormat::Binary));

        auto day = Day::loadDay(CalendarDate::of(date));
        ASSERT_EQ(day->laps.size(), 2u);
        EXPECT_EQ(day->laps[0]->distanceWalk, 500.0f);
        EXPECT_EQ(day->laps[0]->stepsWalk, 700u);
        day->addSteps(10);
        day->addDistance(7.0f);
        day->save();
        // No failure is remembered for this path, so the day with the repaired figure really was
        // written.
        EXPECT_FALSE(platform::failedWrite(path));
        auto again = Day::loadDay(CalendarDate::of(date));
        EXPECT_EQ(again->getSteps(), day->getSteps());
        EXPECT_EQ(again->getDistance(), day->getDistance());
        // The lower bounds hold for all three cases. If the steps are lost, 700 + 0 + 10 = 710
        // remain; if the distance is lost, 500 + 0 + 7 = 507 m remain. The figure that was not
        // damaged comes out higher.
        EXPECT_GE(again->getSteps(), 710u);
        EXPECT_GE(again->getDistance(), 507.0f);
    }
}

// A day that cannot be encoded (a note that is not UTF-8) is not stored, as surely as one that
// cannot be written: the failure is kept as the file's, until a save goes through.
TEST_F(DayTest, aDayThatCannotBeEncodedIsAFailedSaveOfItsFile) {
    // The three ways to store a day have to record the failure alike, including saveDay(), whose
    // return value is dropped here on purpose.
    const struct {
        const char* name;
        std::function<void(Day&, Date)> save;
    } ways[] = {
        {"save", [](Day& day, Date) { day.save(); }},
        {"save with pending figures",
         [](Day& day, Date) {
             day.save(Day::Pending{3, 2.0f, 0.1f, std::nullopt});
         }},
        {"saveDay", [](Day& day, Date date) { (void)Day::saveDay(day, CalendarDate::of(date)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Remembered failures outlast a single Day, so they are cleared to keep one way from
        // passing on the failure of another.
        platform::forgetFailedWrites();
        auto day = walkedDay(m_clock.now(), 10.0f);
        const Date date = Config::stripTimeFromDate(m_clock.now());
        const std::string path = Day::getFilePath(CalendarDate::of(date));
        // The byte 0xFF does not occur in valid UTF-8, so encoding fails before the file is
        // touched.
        day->getCurrentLap().notes = std::string("a\xff");
        way.save(*day, date);
        auto failed = platform::failedWrite(path);
        ASSERT_TRUE(failed);
        EXPECT_NE(failed->message.find(path), std::string::npos) << failed->message;
        EXPECT_NE(failed->message.find("not valid UTF-8"), std::string::npos) << failed->message;
        // With a valid note the same way of saving succeeds, and that success has to clear the
        // failure remembered for the path.
        day->getCurrentLap().notes = std::string("a");
        way.save(*day, date);
        EXPECT_FALSE(platform::failedWrite(path));
    }
}

} // namespace

// Today's file is saved again and again while its track grows; the fixes saved before are not
// encoded again. Whatever happens to the laps between saves, the file reads back as the live day,
// and a day loaded back from its file goes on growing from there.
TEST_F(DayTest, repeatedSavesOfAGrowingTrackReadBackAsTheLiveDay) {
    const Date start = Calendar::localDate(2012, 3, 5, 8, 30);
    // Counts on across calls, and position and time depend on it, so no two fixes in this test are
    // equal. A stale fix in the file can't pass for a new one.
    int made = 0;
    const auto addFixes = [&made](Day& day, int count) {
        for (int i = 0; i < count; ++i, ++made)
            day.addLocation(platform::Location({48.0 + made * 1e-5, 11.5}, 500.0 + made % 7, 5.0, 7.0,
                                               Date(352629000.0 + made)));
    };
    // Reads the file anew and compares it lap by lap with the day in memory. The number of laps is
    // asserted first, because the loop uses the live day's indexes on the stored one.
    const auto expectStoredAsLive = [&](const Day& live) {
        auto stored = Day::loadDay(CalendarDate::of(start));
        ASSERT_EQ(stored->laps.size(), live.laps.size());
        for (size_t i = 0; i < live.laps.size(); ++i) {
            SCOPED_TRACE("lap " + std::to_string(i));
            EXPECT_EQ(stored->laps[i]->locations, live.laps[i]->locations);
            EXPECT_EQ(stored->laps[i]->distanceWalk, live.laps[i]->distanceWalk);
        }
    };
    auto day = walkedDay(start, 1500.0f);
    struct Step {
        const char* name;
        std::function<void(Day&)> change;
    };
    // The steps run in this order on one and the same day, each building on what the previous save
    // left behind. That way fixes encoded earlier meet a list that has grown, been cleared or lost
    // a lap.
    const Step steps[] = {
        {"a few fixes", [&](Day& d) { addFixes(d, 3); }},
        {"many more, the list moving in memory", [&](Day& d) { addFixes(d, 300); }},
        {"nothing new", [](Day&) {}},
        {"a new lap with its own fixes",
         [&](Day& d) {
             d.newLap();
             d.getCurrentLap().start = start;
             addFixes(d, 5);
         }},
        // The same number of fixes as the last save, but others.
        {"the current lap reset and grown back",
         [&](Day& d) {
             d.resetStats();
             // Keeps the day worth saving after the next step: once the first lap with its 1500 m
             // is gone, these 10 m are the distance that is left.
             d.getCurrentLap().distanceWalk = 10.0f;
             // The lap has five fixes again, as at the last save. Comparing numbers of fixes would
             // find nothing changed and leave the old ones in the file.
             addFixes(d, 5);
         }},
        {"the first lap removed", [&](Day& d) { d.removeLap(d.laps.front().get()); }},
        {"fixes after the removal", [&](Day& d) { addFixes(d, 2); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(*day);
        day->save();
        expectStoredAsLive(*day);
    }
    // With figures still pending, the saved current lap holds them; the track as before.
    addFixes(*day, 4);
    // The pending 2.5 m go to the stored lap alone: the live lap keeps its 10 m while the file
    // says 12.5 m.
    day->save(Day::Pending{3, 2.5f, 0.5f, std::nullopt});
    auto grown = Day::loadDay(CalendarDate::of(start));
    EXPECT_EQ(grown->getCurrentLap().locations, day->getCurrentLap().locations);
    EXPECT_EQ(grown->getCurrentLap().distanceWalk, day->getCurrentLap().distanceWalk + 2.5f);

    // Loaded back, the day grows on and saves as before.
    auto loaded = Day::loadDay(CalendarDate::of(start));
    // The loaded day has not saved anything yet, so its first save starts from fixes that came out
    // of the file; the next two add to a save of its own.
    for (int save = 0; save < 3; ++save) {
        SCOPED_TRACE("after the reload, save " + std::to_string(save));
        addFixes(*loaded, 20);
        loaded->save();
        expectStoredAsLive(*loaded);
    }
}

// A stored figure outside what its field can hold is damage, read as a missing figure (0) whatever
// its size or sign; the day's totals stop at the largest figure instead of wrapping or reaching
// infinity.
TEST_F(DayTest, storedFiguresOutsideTheirFieldReadAsMissingAndTotalsSaturate) {
    const double inf = std::numeric_limits<double>::infinity();
    // Beyond what a lap can come to in a year of counting: damage, read as 0.
    const struct {
        const char* key;
        // The value goes into both laps, so an accepted one shows up doubled in the totals:
        // 316224000 steps become 632448000, and 31622400 s, which is 366 days, become 63244800.
        // Where another key is patched, the distance stays at 1 m per lap, hence the 2 m.
        platform::Value stored; // in both laps
        uint32_t steps;
        uint32_t seconds;
        float calories;
        float meters;
        bool damaged;
    } cases[] = {
        {"stepsWalk", int64_t(INT64_MAX), 0, 0, 0.0f, 2.0f, true},
        {"stepsWalk", int64_t(INT64_MIN), 0, 0, 0.0f, 2.0f, true},
        {"stepsWalk", int64_t(4294967296), 0, 0, 0.0f, 2.0f, true},
        {"stepsWalk", int64_t(-2147483649), 0, 0, 0.0f, 2.0f, true},
        {"stepsWalk", int64_t(2147483647), 0, 0, 0.0f, 2.0f, true},
        {"stepsWalk", int64_t(-1), 0, 0, 0.0f, 2.0f, true},
        {"stepsWalk", int64_t(-5), 0, 0, 0.0f, 2.0f, true},
        {"stepsWalk", int64_t(316224000), 632448000u, 0, 0.0f, 2.0f, false},
        {"stepsWalk", 1e300, 0, 0, 0.0f, 2.0f, true},
        {"timeWalk", int64_t(INT64_MAX), 0, 0, 0.0f, 2.0f, true},
        {"timeWalk", int64_t(2147483647), 0, 0, 0.0f, 2.0f, true},
        {"timeWalk", int64_t(-1), 0, 0, 0.0f, 2.0f, true},
        {"timeWalk", int64_t(31622400), 0, 63244800u, 0.0f, 2.0f, false},
        {"caloriesWalk", 1e300, 0, 0, 0.0f, 2.0f, true},
        {"caloriesWalk", -inf, 0, 0, 0.0f, 2.0f, true},
        {"caloriesWalk", std::nan(""), 0, 0, 0.0f, 2.0f, true},
        {"caloriesWalk", 3e38, 0, 0, 0.0f, 2.0f, true},
        {"caloriesWalk", -1e30, 0, 0, 0.0f, 2.0f, true},
        {"distanceWalk", 1e39, 0, 0, 0.0f, 0.0f, true},
        {"distanceWalk", 3e38, 0, 0, 0.0f, 0.0f, true},
        {"distanceWalk", -1e30, 0, 0, 0.0f, 0.0f, true},
        {"distanceWalk", int64_t(INT64_MAX), 0, 0, 0.0f, 0.0f, true},
        {"distanceWalk", 1e9, 0, 0, 0.0f, 2e9f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.description());
        const Date date = Calendar::localDate(2012, 2, 1);
        // This day belongs to the clock's date, but saveDay() files it under the date it is given,
        // which is the one loaded again below.
        Day stored;
        stored.getCurrentLap().distanceWalk = 1.0f;
        stored.newLap();
        stored.getCurrentLap().distanceWalk = 1.0f;
        ASSERT_TRUE(Day::saveDay(stored, CalendarDate::of(date)));
        const std::string path = Day::getFilePath(CalendarDate::of(date));
        auto tree = platform::readPropertyListFile(path);
        ASSERT_TRUE(tree);
        // Counts the laps that were patched. Were the key ever renamed, the loop would change
        // nothing and the accepted and refused cases would no longer test the reading.
        int laps = 0;
        for (platform::Value& entry : tree->find("$objects")->asArray())
            if (entry.isDictionary() && entry.find("stepsWalk")) {
                entry.asDictionary().insert_or_assign(c.key, c.stored);
                ++laps;
            }
        ASSERT_EQ(laps, 2);
        ASSERT_TRUE(platform::writePropertyListFile(path, *tree, platform::PropertyListFormat::Binary));

        // Starts after the file has been prepared, so the lines it holds come from the loading and
        // not from the save before.
        platform::LogCapture capture;
        auto day = Day::loadDay(CalendarDate::of(date));
        ASSERT_EQ(day->laps.size(), 2u);
        EXPECT_EQ(day->getSteps(), c.steps);
        EXPECT_EQ(day->getTime(), c.seconds);
        EXPECT_EQ(day->getCalories(), c.calories);
        EXPECT_EQ(day->getDistance(), c.meters);
        // The totals alone can't show that a value was refused: 4294967296 cut to 32 bits would be
        // 0 as well. The log line naming file, key and value tells the two apart, and it must be
        // absent for the values that are accepted.
        EXPECT_EQ(capture.contains("Day files: " + path + ": \"" + c.key + "\" holds " +
                                   c.stored.description() + ", outside "),
                  c.damaged);
    }
}
