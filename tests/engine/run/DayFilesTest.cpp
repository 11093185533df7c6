// Every step the detector heard is stored once, in the file of the day it was taken on, however
// the day ends: at midnight with steps still pending or without, by a time zone crossed over
// midnight either way, by a clock set back or forward over midnight. The report gives each day as
// its own file holds it.

#include "engine/run/RunCommand.h"
#include "model/Config.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Home.h"
#include "tests/engine/shell/ShellTest.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

class DayFilesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A walk, a rest with nothing left to count, and a walk again.
        using Kind = platform::AccelGenerator::Kind;
        platform::AccelGenerator generator(5);
        generator.add({Kind::walk, 110.0, 180.0});
        generator.add({Kind::stand, 0.0, 120.0});
        generator.add({Kind::walk, 110.0, 180.0});
        m_accel = m_root + "/walk.csv";
        ASSERT_TRUE(generator.recording().write(m_accel).ok());
    }
    void TearDown() override {
        RunCommand::clearStop();
        ShellTest::TearDown();
    }

    // A run on a new home, or on the home as the last run left it.
    platform::Expected<RunCommand::Totals> runScript(const std::string& script, bool newHome = true) {
        if (newHome)
            fs::remove_all(home());
        m_clock.setNow(platform::Calendar::localDate(2012, 3, 5, 10, 0));
        const std::string path = m_root + "/day.script";
        std::ofstream(path) << script;
        RunCommand::Options o;
        o.home = home();
        o.accel = m_accel;
        o.script = path;
        return RunCommand::run(o);
    }
    std::string home() const { return m_root + "/run-home"; }

    // Every day file in the home, by its name's date, read in the zone now in force.
    static std::map<std::string, std::unique_ptr<Day>> storedDays() {
        std::map<std::string, std::unique_ptr<Day>> days;
        for (const auto& entry : fs::directory_iterator(platform::Home::documents())) {
            if (entry.path().extension() != ".day-archive")
                continue;
            const std::string name = entry.path().stem().string();
            days[name] = Day::loadDay(CalendarDate::of(platform::Calendar::parseDay(name).value()));
        }
        return days;
    }

    std::string m_accel;
};

TEST_F(DayFilesTest, everyHeardStepIsStoredOnceInItsOwnDaysFile) {
    struct Case {
        const char* name;
        const char* script;
        // The day files the run leaves, with the laps each holds.
        std::map<std::string, size_t> files;
        // In one zone the laps' times lie on their file's date too.
        bool oneZone = true;
    };
    const Case cases[] = {
        // A lap started a moment before midnight has counted steps but no distance yet.
        {"midnight with steps pending in a new lap",
         "zone UTC\nclock 2026-12-13 23:50\nwait 120\ntap newLapButton\nsheet 0\nwait 3\n"
         "clock 2026-12-14 00:05\ntap startButton\nwait 5\n",
         {{"2026-12-13", 2}}},
        {"midnight during a walk",
         "zone UTC\nclock 2026-12-13 23:58\n",
         {{"2026-12-13", 1}, {"2026-12-14", 1}}},
        {"midnight during the rest, nothing pending",
         "zone UTC\nclock 2026-12-13 23:56\n",
         {{"2026-12-13", 1}, {"2026-12-14", 1}}},
        // The evening that comes again is the day before's.
        {"a time zone to the west over midnight",
         "zone Europe/Ljubljana\nclock 2026-12-14 00:30\nwait 120\nzone America/New_York\nwait 120\n",
         {{"2026-12-13", 1}, {"2026-12-14", 1}},
         false},
        {"a time zone to the east over midnight",
         "zone America/New_York\nclock 2026-12-13 23:00\nwait 120\nzone Europe/Ljubljana\nwait 120\n",
         {{"2026-12-13", 1}, {"2026-12-14", 1}},
         false},
        {"midnight, then a time zone to the west",
         "zone Europe/Ljubljana\nclock 2026-12-13 23:58\nwait 240\nzone America/New_York\n",
         {{"2026-12-13", 1}, {"2026-12-14", 1}},
         false},
        // Midnight comes again a minute later and goes on with the file its date already has.
        {"a clock set back over midnight",
         "zone UTC\nclock 2026-12-14 00:01\nwait 60\nclock 2026-12-13 23:59\n",
         {{"2026-12-13", 1}, {"2026-12-14", 1}}},
        {"a year typed wrong and put right",
         "zone UTC\nclock 2026-12-14 10:00\nwait 60\nclock 2027-12-14 10:01\nwait 30\n"
         "clock 2026-12-14 10:02\nwait 60\nclock 2026-12-15 10:00\n",
         {{"2026-12-14", 1}, {"2026-12-15", 1}, {"2027-12-14", 1}}},
        {"a clock set back six months, over midnight",
         "zone UTC\nclock 2026-12-20 10:00\nwait 60\nclock 2026-06-20 23:58\n",
         {{"2026-06-20", 1}, {"2026-06-21", 1}, {"2026-12-20", 1}}},
        {"a time zone to the west and back east",
         "zone Europe/Ljubljana\nclock 2026-12-14 00:30\nwait 60\nzone America/New_York\nwait 60\n"
         "zone Europe/Ljubljana\n",
         {{"2026-12-13", 1}, {"2026-12-14", 1}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto totals = runScript(c.script);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        const uint32_t heard = totals->walkSteps + totals->jogSteps + totals->runSteps;
        ASSERT_GT(heard, 0u);

        const auto stored = storedDays();
        uint32_t sum = 0;
        std::map<std::string, size_t> files;
        for (const auto& [name, day] : stored) {
            sum += day->getSteps();
            files[name] = day->laps.size();
            for (const auto& lap : day->laps) {
                if (!c.oneZone || lap->getSteps() == 0)
                    continue;
                EXPECT_EQ(platform::Calendar::formatDay(lap->start.value()), name);
                EXPECT_EQ(platform::Calendar::formatDay(lap->stop.value()), name);
            }
        }
        EXPECT_EQ(sum, heard);
        EXPECT_EQ(files, c.files);

        // Each reported day is its own file's; a day the run stored nothing in is not reported.
        const std::string report = RunCommand::report(*totals);
        for (const auto& day : totals->days) {
            SCOPED_TRACE(day.date);
            const auto file = stored.find(day.date);
            const uint32_t steps = file == stored.end() ? 0 : file->second->getSteps();
            EXPECT_EQ(day.steps, steps);
            EXPECT_EQ(day.dayFileWritten, file != stored.end());
            if (file == stored.end())
                EXPECT_EQ(report.find("Day:         " + day.date + "\n"), std::string::npos) << report;
            else
                EXPECT_NE(report.find("Day:         " + day.date + "\nSteps:       " + std::to_string(steps) +
                                      "\n"),
                          std::string::npos)
                    << report;
        }
        for (const auto& [name, day] : stored) {
            const bool reported = std::any_of(totals->days.begin(), totals->days.end(),
                                              [&date = name](const auto& d) { return d.date == date; });
            EXPECT_TRUE(reported) << name;
        }
    }
}

// A day that has a file already, reached again at midnight (after its run, the clock was set back
// and the phone started anew), goes on with that file instead of writing over it.
TEST_F(DayFilesTest, aStoredDayReachedAgainGoesOnWithItsFile) {
    auto first = runScript("zone UTC\nclock 2026-12-14 00:30\n");
    ASSERT_TRUE(first.ok()) << first.error().message;
    const uint32_t firstSteps = storedDays().at("2026-12-14")->getSteps();
    ASSERT_GT(firstSteps, 0u);
    auto second = runScript("zone UTC\nclock 2026-12-13 23:58\n", false);
    ASSERT_TRUE(second.ok()) << second.error().message;

    const auto stored = storedDays();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at("2026-12-13")->getSteps() + stored.at("2026-12-14")->getSteps(),
              first->walkSteps + first->jogSteps + first->runSteps + second->walkSteps + second->jogSteps +
                  second->runSteps);
    EXPECT_GT(stored.at("2026-12-14")->getSteps(), firstSteps);
}

// Once the date has left a day it is a stored day like any other: what History does to it stays
// done, whatever the autosaves of the day in progress write afterwards.
TEST_F(DayFilesTest, historyEditsAndClearsOfADayTheDateLeftLast) {
    struct Case {
        const char* name;
        const char* leave;
        const char* left; // the newest stored day afterwards, the first one History lists
    };
    const Case cases[] = {
        {"a time zone to the west",
         "zone Europe/Ljubljana\nclock 2026-12-14 00:30\nwait 120\nzone America/New_York\n", "2026-12-14"},
        {"a clock set back over midnight",
         "zone UTC\nclock 2026-12-14 00:01\nwait 120\nclock 2026-12-13 23:00\n", "2026-12-14"},
        {"a year typed wrong and put right",
         "zone UTC\nclock 2026-12-14 10:00\nwait 60\nclock 2027-12-14 10:01\nwait 60\n"
         "clock 2026-12-14 10:02\n",
         "2027-12-14"},
    };
    const std::string storedDay = "tab History\nwait 1\nbar left\ncell moreTable 1 0\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto edited = runScript(c.leave + storedDay +
                                "cell dayTable 5 0\ncell lapTable 5 0\nwait 1\nsegment feelingSelector 3\n"
                                "type notesTextView Edited in History\nbar left\nback\nback\nwait 150\n");
        ASSERT_TRUE(edited.ok()) << edited.error().message;
        {
            const auto stored = storedDays();
            ASSERT_EQ(stored.count(c.left), 1u);
            const Lap& lap = *stored.at(c.left)->laps.at(0);
            EXPECT_EQ(lap.feelingType, 4);
            EXPECT_EQ(lap.notes, "Edited in History");
        }

        auto cleared = runScript(c.leave + storedDay + "cell dayTable 6 0\nsheet 0\nwait 150\n");
        ASSERT_TRUE(cleared.ok()) << cleared.error().message;
        EXPECT_EQ(storedDays().count(c.left), 0u);
    }
}

// Past the recording's end the phone senses nothing more: however long the script waits after it,
// the lap's per-minute series end with the lap's time (the last part-minute a sample of its own,
// every step in them), no standing minutes or calories follow, and the hours covered are the
// lap's.
TEST_F(DayFilesTest, nothingIsAddedToTheLapPastTheRecordingsEnd) {
    struct Stored {
        uint32_t seconds = 0;
        float calories = 0.0f;
        std::vector<uint32_t> steps;
        std::vector<float> caloriesPerMinute;
        float hoursCovered = 0.0f;
    };
    std::vector<Stored> runs;
    for (const char* script :
         {"zone UTC\nclock 2026-12-14 10:00\n", "zone UTC\nclock 2026-12-14 10:00\nwait 1800\n"}) {
        SCOPED_TRACE(script);
        auto totals = runScript(script);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        const auto stored = storedDays();
        ASSERT_EQ(stored.size(), 1u);
        const Day& day = *stored.begin()->second;
        ASSERT_EQ(day.laps.size(), 1u);
        const Lap& lap = *day.laps[0];
        // The recording lasts eight minutes: seven whole ones and the last part-minute.
        EXPECT_GE(lap.getTime(), 470u);
        EXPECT_LE(lap.getTime(), 480u);
        const size_t minutes = (lap.getTime() + 59) / 60;
        EXPECT_EQ(lap.steps.size(), minutes);
        EXPECT_EQ(lap.calories.size(), minutes);
        EXPECT_EQ(lap.speeds.size(), minutes);
        EXPECT_EQ(lap.heartrates.size(), minutes);
        uint32_t inSeries = 0;
        for (uint32_t steps : lap.steps)
            inSeries += steps;
        EXPECT_EQ(inSeries, lap.getSteps());
        EXPECT_EQ(lap.getSteps(), totals->walkSteps + totals->jogSteps + totals->runSteps);
        runs.push_back(
            {lap.getTime(), lap.getCalories(), lap.steps, lap.calories, Config(true).hoursCovered});
    }
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].seconds, runs[0].seconds);
    EXPECT_EQ(runs[1].calories, runs[0].calories);
    EXPECT_EQ(runs[1].steps, runs[0].steps);
    EXPECT_EQ(runs[1].caloriesPerMinute, runs[0].caloriesPerMinute);
    // The hours covered count the lap's minutes, the last part-minute's too once the recording's
    // end has stored it; a run that ends with its recording saves that minute in the day only.
    EXPECT_NEAR(runs[1].hoursCovered, runs[1].seconds / 3600.0, 5.0 / 3600);
    EXPECT_LE(runs[0].hoursCovered, runs[1].hoursCovered);
}

} // namespace
