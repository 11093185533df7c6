// A location track changes the steps a walk stores (each leg stores the steps its distance and
// stride give in place of the detector's); the report says by how many and why, and says nothing
// when the files hold what the detector heard.

#include "engine/run/RunCommand.h"
#include "model/Day.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Home.h"
#include "tests/engine/shell/ShellTest.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kWalk = ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.csv";

class StoredStepsReportTest : public ShellTest {
protected:
    void TearDown() override {
        RunCommand::clearStop();
        ShellTest::TearDown();
    }

    // What one run heard and stored on its one day, and its report.
    struct Ran {
        uint32_t heard = 0;
        uint32_t stored = 0;
        std::string report;
    };
    // `days`: the days the run stored or changed; the last is the one it walked on.
    static std::optional<Ran> runOneDay(const RunCommand::Options& o, size_t days = 1) {
        auto totals = RunCommand::run(o);
        EXPECT_TRUE(totals.ok()) << totals.error().message;
        if (!totals.ok())
            return std::nullopt;
        EXPECT_EQ(totals->days.size(), days);
        if (totals->days.size() != days)
            return std::nullopt;
        return Ran{totals->walkSteps + totals->jogSteps + totals->runSteps, totals->days.back().steps,
                   RunCommand::report(*totals)};
    }

    // Who wrote an earlier day's file: the two lay out the same day in other bytes.
    enum class Earlier { none, savedByHistory, savedByTheEngine };
    // 2026-12-13 stored in `home` in two laps of 1500 and 500 steps, as an earlier run left it: made
    // elsewhere and copied in, so that nothing this process knows of the file's bytes spares a
    // rewrite.
    void copyInAnEarlierDay(const std::string& home, Earlier writer) {
        const std::string elsewhere = m_root + "/elsewhere";
        std::filesystem::remove_all(elsewhere);
        platform::Home::setRoot(elsewhere);
        std::filesystem::create_directories(platform::Home::documents());
        Day earlier(CalendarDate{2026, 12, 13});
        earlier.addSteps(1500);
        earlier.addDistance(1000.0f);
        earlier.newLap();
        earlier.addSteps(500);
        earlier.addDistance(300.0f);
        if (writer == Earlier::savedByTheEngine)
            earlier.save();
        else
            EXPECT_TRUE(Day::saveDay(earlier, earlier.date()));
        const std::string made = Day::getFilePath(earlier.date());
        platform::Home::setRoot(home);
        std::filesystem::create_directories(platform::Home::documents());
        std::filesystem::copy_file(made, Day::getFilePath(earlier.date()));
    }
    // A run over the sample walk from `start`, in a fresh home that holds the earlier day unless
    // `earlier` is none, playing `script`.
    platform::Expected<RunCommand::Totals> runFromAFreshHome(Earlier earlier, platform::Date start,
                                                             const std::string& script) {
        const std::string home = m_root + "/home";
        std::filesystem::remove_all(home);
        if (earlier != Earlier::none)
            copyInAnEarlierDay(home, earlier);
        m_clock.setNow(start);
        const std::string path = m_root + "/run.script";
        std::ofstream(path, std::ios::trunc) << script;
        RunCommand::Options o;
        o.home = home;
        o.accel = kWalk;
        o.script = path;
        return RunCommand::run(o);
    }
};

TEST_F(StoredStepsReportTest, theReportNamesTheDifferenceATrackMakes) {
    const struct {
        const char* name;
        bool track;
    } cases[] = {{"without a track", false}, {"with the sample track", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = m_root + "/home";
        std::filesystem::remove_all(home);
        m_clock.setNow(platform::Calendar::localDate(2026, 12, 14, 10, 0));
        RunCommand::Options o;
        o.home = home;
        o.accel = kWalk;
        if (c.track)
            o.gpx = ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.gpx";
        const auto ran = runOneDay(o);
        ASSERT_TRUE(ran);
        const auto [heard, stored, report] = *ran;
        if (!c.track) {
            EXPECT_EQ(stored, heard);
            EXPECT_EQ(report.find("Stored:"), std::string::npos) << report;
            continue;
        }
        ASSERT_NE(stored, heard);
        const uint32_t difference = stored > heard ? stored - heard : heard - stored;
        // The track's legs are the only reason, so they account for the whole difference.
        const std::string more = std::to_string(difference) + (stored > heard ? " more" : " fewer");
        const std::string line =
            "Stored:      " + std::to_string(stored) + " steps in the day files above, " + more +
            " than the detector heard: " + more +
            " steps from the location track (--gpx): while one is in use, each leg stores the "
            "steps its distance and stride give in place of the detector's\n";
        EXPECT_NE(report.find("\n" + line), std::string::npos) << report;
    }
}

// The run ends with the recording: the active time it stores is no longer than the recording,
// and the meter on the screen at the end shows that time too, a track's location legs waiting to
// be weighed included.
// Whatever the script waits after the recording's last sample, the day's time is the walk's, and
// the meter shows the time the report gives.
TEST_F(StoredStepsReportTest, theActiveTimeIsNoLongerThanTheRecording) {
    const struct {
        const char* name;
        bool track;
        const char* script;
    } cases[] = {{"without a track", false, nullptr},
                 {"with the sample track", true, nullptr},
                 {"a script waiting two minutes past the recording", false, "wait 601\nwait 120\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_root + "/home");
        m_clock.setNow(platform::Calendar::localDate(2026, 12, 14, 10, 0));
        RunCommand::Options o;
        o.home = m_root + "/home";
        o.accel = kWalk;
        if (c.track)
            o.gpx = ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.gpx";
        if (c.script) {
            o.script = m_root + "/long.script";
            std::ofstream(*o.script, std::ios::trunc) << c.script;
        }
        auto totals = RunCommand::run(o);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        ASSERT_EQ(totals->days.size(), 1u);
        // The sample's last reading is at 599.97 s; counting starts with the launch.
        const uint32_t seconds = totals->days[0].activeSeconds;
        EXPECT_LE(seconds, 600u);
        EXPECT_GE(seconds, 590u);
        const std::string shown = "totalTimeLabel";
        const size_t label = totals->screen.find(shown);
        ASSERT_NE(label, std::string::npos) << totals->screen;
        const std::string meter = "text=\"" + std::to_string(seconds / 60) +
                                  (seconds % 60 < 10 ? ":0" : ":") + std::to_string(seconds % 60) + "\"";
        const std::string line = totals->screen.substr(label, totals->screen.find('\n', label) - label);
        EXPECT_NE(line.find(meter), std::string::npos) << line << ", the day file: " << meter;
    }
}

// A walk, more than two hours of standing, and a walk: the idle stop pauses the meter in between.
// A phone at rest needs no more than a sample a second, which keeps the file small.
std::string idleRecording(const std::string& path) {
    using Kind = platform::AccelGenerator::Kind;
    platform::AccelGenerator generator(5);
    generator.add({Kind::walk, 110.0, 60.0});
    generator.add({Kind::stand, 0.0, 7500.0});
    generator.add({Kind::walk, 110.0, 60.0});
    platform::AccelRecording thinned;
    const auto& samples = generator.recording().samples;
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i].t < 61.0 || samples[i].t >= 7559.0 || i % 30 == 0)
            thinned.samples.push_back(samples[i]);
    EXPECT_TRUE(thinned.write(path).ok());
    return path;
}

// `text` with each `mark` in it replaced by `value`.
std::string replaced(std::string text, const std::string& mark, uint64_t value) {
    const std::string figure = std::to_string(value);
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + figure.size()))
        text.replace(at, mark.size(), figure);
    return text;
}

// Only the reasons that apply, each with its count and time: a second run in one home is told of
// the earlier run's steps; a run whose steps the user took away, of that (not of a pause it never
// had, nor of earlier steps the removal took along); the countdown, of the steps heard during
// it; a run the idle stop paused, of the idle stop and what it left uncounted. None of a track.
// Steps removed are told also where the totals come out the same (an earlier day's steps went),
// and beside another reason each has its own count, so that no reason is given for a difference
// it did not make.
TEST_F(StoredStepsReportTest, theStoredLineNamesOnlyTheReasonsOfThisRun) {
    // More > Settings > Reset > "Remove collected days data" over its first choice: thirty days from
    // the oldest stored day, today when that is a month ago.
    const std::string removeDays = "wait 300\ntab More\nwait 1\ncell moreTable 2 0\nwait 1\n"
                                   "cell settingsTable 2 0\nwait 1\ntap resetCollectedDataButton\nwait 1\n"
                                   "bar right\nwait 1\nsheet 0\nwait 1\nbar left\nwait 1\ntab 0\n";
    const std::string clearToday =
        "wait 300\ntab History\nwait 1\ncell todayTable 6 0\nsheet 0\nwait 1\ntab 0\n";
    const std::string fewer = " fewer than the detector heard: ";
    const std::string removed = " removed or cleared by the user during the run (at ";
    const std::string earlierSteps = "{E} steps of earlier runs were in the day files before this run; ";
    const std::string countdown = "{D} steps heard while the meter did not count (paused, or in the "
                                  "countdown after Start) are not stored\n";
    // {D}: the steps heard but not stored; {E}: the ones stored before the run (by the earlier run, on
    // the older day); {D+E}: both.
    const struct {
        const char* name;
        bool earlierRun; // a run in the same home first, an hour before
        int olderMonth;  // 0, or the month of 2026 whose 14th was stored before the run
        bool idle;       // the recording with more than two hours of standing, else the sample walk
        std::string script;
        std::vector<std::string> said;
        std::vector<std::string> unsaid;
    } rows[] = {
        {"a second run in one home",
         true,
         0,
         false,
         "",
         {"{E} more than the detector heard: {E} steps of earlier runs were in the day files before this "
          "run\n"},
         {"--gpx", "countdown", "removed", "idle stop"}},
        {"today cleared in History",
         false,
         0,
         false,
         clearToday,
         {fewer + "{D} steps" + removed + "10:05)\n"},
         {"countdown", "earlier runs"}},
        {"today cleared in History after an earlier run",
         true,
         0,
         false,
         clearToday,
         {fewer + earlierSteps + "{D+E} steps" + removed + "11:05), earlier runs' steps included\n"},
         {"countdown"}},
        // The older day is listed, its file gone, and its steps are among those removed.
        {"days removed in More, today among them",
         false,
         11,
         false,
         removeDays,
         {"Day:         2026-11-14\nSteps:       0\n",
          fewer + earlierSteps + "{D+E} steps" + removed +
              "2026-12-14 10:05), earlier runs' steps included\n"},
         {"countdown"}},
        // Two months back, the thirty days removed end before today: the walk's own steps stay, and the
        // totals come out the same as the detector's.
        {"an earlier day removed in More, the totals the same",
         false,
         10,
         false,
         removeDays,
         {"Day:         2026-10-14\nSteps:       0\n",
          " steps in the day files above, as many as the detector heard: " + earlierSteps + "{E} steps" +
              removed + "2026-12-14 10:05), earlier runs' steps included\n"},
         {"countdown"}},
        {"an earlier day removed in More, then the countdown",
         false,
         10,
         false,
         removeDays + "wait 10\ntap startButton\nwait 20\ntap startButton\nwait 10\n",
         {fewer + earlierSteps + "{E} steps" + removed + "2026-12-14 10:05), earlier runs' steps included; " +
          countdown},
         {}},
        {"the lap reset on the meter",
         false,
         0,
         false,
         "wait 300\ntap newLapButton\nsheet 2\nwait 1\n",
         {fewer + "{D} steps" + removed + "10:05)\n"},
         {"countdown"}},
        {"the countdown after Start",
         false,
         0,
         false,
         "wait 300\ntap startButton\nwait 20\ntap startButton\nwait 10\n",
         {fewer + countdown},
         {"removed", "idle stop", "Counting:"}},
        // The meter stops hearing steps with the pause: the day holds what was heard.
        {"the idle stop",
         false,
         0,
         true,
         "",
         {"Counting:    paused by the idle stop at 12:01, after 2.0 hours without movement (Idle shutdown in "
          "More > Settings > Accelerometer and GPS), so the rest of the recording (0:06:00) was not counted; "
          "the pause is kept in this home: later runs count no steps until a script taps startButton\n"},
         {"Stored:", "Counting:    paused, and"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string home = m_root + "/home";
        std::filesystem::remove_all(home);
        RunCommand::Options o;
        o.home = home;
        o.accel = kWalk;
        uint32_t earlier = 0;
        if (row.earlierRun) {
            m_clock.setNow(platform::Calendar::localDate(2026, 12, 14, 10, 0));
            const auto first = runOneDay(o);
            ASSERT_TRUE(first);
            earlier = first->stored;
        }
        if (row.olderMonth != 0) {
            platform::Home::setRoot(home);
            std::filesystem::create_directories(platform::Home::documents());
            Day older(CalendarDate{2026, row.olderMonth, 14});
            older.addSteps(2000);
            older.addDistance(1400.0f);
            ASSERT_TRUE(Day::saveDay(older, older.date()));
            earlier += older.getSteps();
        }
        m_clock.setNow(platform::Calendar::localDate(2026, 12, 14, row.earlierRun ? 11 : 10, 0));
        if (row.idle)
            o.accel = idleRecording(m_root + "/idle.csv");
        const std::string script = m_root + "/reasons.script";
        std::ofstream(script, std::ios::trunc) << row.script;
        if (!row.script.empty())
            o.script = script;
        const auto ran = runOneDay(o, row.olderMonth != 0 ? 2 : 1);
        ASSERT_TRUE(ran);
        const uint64_t lost = ran->heard > ran->stored ? ran->heard - ran->stored : 0;
        for (const auto& said : row.said) {
            const std::string line =
                replaced(replaced(replaced(said, "{D+E}", lost + earlier), "{E}", earlier), "{D}", lost);
            EXPECT_NE(ran->report.find(line), std::string::npos) << line << "\n" << ran->report;
        }
        for (const auto& unsaid : row.unsaid)
            EXPECT_EQ(ran->report.find(unsaid), std::string::npos) << unsaid << "\n" << ran->report;
    }
}

// Steps are movement in the background too: a walker there is not paused by the location idle
// stop (no track, so no location fix moves), while a phone at rest is, in front with an alert and
// in the background with a notice. The idle time is six minutes here, set in the home's settings.
TEST_F(StoredStepsReportTest, aWalkInTheBackgroundIsNoPhoneAtRest) {
    using Kind = platform::AccelGenerator::Kind;
    const std::string said = "No movement was found by GPS for 0.1 hours, so counting was stopped.";
    const std::string notice = "LocalNotification fired body=\"" + said + "\" badge=1";
    const struct {
        const char* name;
        double walk;  // seconds of walking, then
        double stand; // seconds of standing
        bool background;
    } rows[] = {
        {"a walker in the background", 480.0, 0.0, true},
        {"a phone at rest in the background", 30.0, 480.0, true},
        {"a phone at rest in front", 30.0, 480.0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The phone's notices of one run are not the next one's.
        resetProcess();
        const std::string home = m_root + "/home";
        std::filesystem::remove_all(home);
        platform::Home::setRoot(home);
        std::filesystem::create_directories(platform::Home::documents());
        storeSettings([](Config& settings) { settings.gpsIdleTimeout = 0.1f; });
        platform::AccelGenerator generator(3);
        generator.add({Kind::walk, 110.0, row.walk});
        if (row.stand > 0.0)
            generator.add({Kind::stand, 0.0, row.stand});
        const std::string accel = m_root + "/idle.csv";
        ASSERT_TRUE(generator.recording().write(accel).ok());
        m_clock.setNow(platform::Calendar::localDate(2026, 12, 14, 10, 0));
        RunCommand::Options o;
        o.home = home;
        o.accel = accel;
        o.script = m_root + "/idle.script";
        std::ofstream(*o.script, std::ios::trunc) << (row.background ? "wait 10\nbackground\n" : "wait 10\n");
        auto totals = RunCommand::run(o);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        const std::string report = RunCommand::report(*totals);
        const uint32_t heard = totals->walkSteps + totals->jogSteps + totals->runSteps;
        ASSERT_GT(heard, 40u) << report;
        ASSERT_EQ(totals->days.size(), 1u) << report;
        EXPECT_EQ(totals->days[0].steps, heard) << report;
        if (row.stand == 0.0) {
            EXPECT_EQ(report.find("idle stop"), std::string::npos) << report;
            EXPECT_EQ(totals->screen.find(said), std::string::npos) << totals->screen;
            continue;
        }
        EXPECT_NE(report.find("Counting:    paused by the idle stop at 10:"), std::string::npos) << report;
        EXPECT_NE(report.find("after 0.1 hours without movement"), std::string::npos) << report;
        EXPECT_EQ(totals->screen.find(notice) != std::string::npos, row.background) << totals->screen;
        EXPECT_NE(totals->screen.find(said), std::string::npos) << totals->screen;
    }
}

// A day the run only passed through is not reported, whether or not an earlier run stored it: its
// file, rewritten with what it held (in the same bytes or laid out anew), is no change. The day it
// stored is reported, and the Stored line counts no earlier run's steps.
TEST_F(StoredStepsReportTest, theReportListsOnlyTheDaysTheRunStored) {
    // 15:50 UTC is 02:50 the next morning in Sydney.
    const char* zoneMovedOn = "zone UTC\nclock 2026-12-13 15:50\nzone Australia/Sydney\n";
    const struct {
        const char* name;
        int launchDay;   // in 2026-12, 10:00
        Earlier earlier; // 2026-12-13 stored before the run
        const char* script;
        const char* passed;
        const char* walked;
    } rows[] = {
        {"the date at launch, before the script set the clock", 14, Earlier::none, "clock 2027-03-01 09:00\n",
         "2026-12-14", "2027-03-01"},
        {"a stored day at launch, before the script set the clock", 13, Earlier::savedByTheEngine,
         "clock 2027-03-01 09:00\n", "2026-12-13", "2027-03-01"},
        {"a stored day the clock was set to before the zone moved on", 14, Earlier::savedByTheEngine,
         zoneMovedOn, "2026-12-13", "2026-12-14"},
        {"the same, its file laid out by History", 14, Earlier::savedByHistory, zoneMovedOn, "2026-12-13",
         "2026-12-14"},
    };
    // What a day file holds, as the steps of each lap.
    const auto lapSteps = [](CalendarDate date) {
        std::vector<uint32_t> steps;
        if (auto day = Day::readArchive(Day::getFilePath(date)); day.ok())
            for (const auto& lap : (*day)->laps)
                steps.push_back(lap->getSteps());
        return steps;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto totals = runFromAFreshHome(
            row.earlier, platform::Calendar::localDate(2026, 12, row.launchDay, 10, 0), row.script);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        ASSERT_EQ(totals->days.size(), 2u);
        const std::string report = RunCommand::report(*totals);
        // The earlier day holds what it held (none without one).
        const std::vector<uint32_t> held =
            row.earlier == Earlier::none ? std::vector<uint32_t>() : std::vector<uint32_t>({1500, 500});
        EXPECT_EQ(lapSteps(CalendarDate{2026, 12, 13}), held);
        EXPECT_EQ(report.find(row.passed), std::string::npos) << report;
        EXPECT_EQ(report.rfind("Day:         " + std::string(row.walked) + "\n", 0), 0u) << report;
        EXPECT_EQ(report.find("earlier runs"), std::string::npos) << report;
    }
}

// Every day the run changed is listed with its figures, the days it never reached too: a lap of
// an earlier day cleared or edited in History, yesterday removed in More after midnight. The
// Stored line names what the user took away and from which runs. A day only looked at is not
// listed.
TEST_F(StoredStepsReportTest, theReportListsEveryDayTheRunChanged) {
    const std::string openLap =
        "wait 300\ntab History\nwait 1\nbar left\nwait 1\ncell moreTable 1 0\nwait 1\n"
        "cell dayTable 5 1\nwait 1\n";
    const std::string removed = " removed or cleared by the user during the run (at ";
    // {D}: the steps heard but not stored on the day walked.
    const struct {
        const char* name;
        int startDay, startHour, startMinute;
        Earlier earlier; // 2026-12-13 stored before the run, in two laps of 1500 and 500 steps
        std::string script;
        size_t days;
        std::vector<std::string> said;
        std::vector<std::string> unsaid;
    } rows[] = {
        {"a lap of an earlier day cleared in History",
         14,
         10,
         0,
         Earlier::savedByHistory,
         openLap + "cell lapTable 7 0\nwait 1\nsheet 0\nwait 1\ntab 0\n",
         2,
         {"Day:         2026-12-13\nSteps:       1500\n",
          "2000 steps of earlier runs were in the day files before this run; 500 steps" + removed +
              "2026-12-14 10:05), earlier runs' steps included\n"},
         {}},
        {"a lap of an earlier day edited in History",
         14,
         10,
         0,
         Earlier::savedByHistory,
         openLap +
             "cell lapTable 5 0\nwait 1\nsegment feelingSelector 3\ntype notesTextView Edited\nbar left\n"
             "wait 1\nback\nwait 1\nback\nwait 1\ntab 0\n",
         2,
         {"Day:         2026-12-13\nSteps:       2000\n",
          "2000 more than the detector heard: 2000 steps of earlier runs were in the day files before this "
          "run\n"},
         {"removed"}},
        {"an earlier day only looked at in History",
         14,
         10,
         0,
         Earlier::savedByHistory,
         openLap + "back\nwait 1\nback\nwait 1\ntab 0\n",
         1,
         {},
         {"2026-12-13", "Stored:"}},
        {"an earlier day's lap details only opened in History",
         14,
         10,
         0,
         Earlier::savedByHistory,
         openLap + "cell lapTable 5 0\nwait 1\nbar left\nwait 1\nback\nwait 1\nback\nwait 1\ntab 0\n",
         1,
         {},
         {"2026-12-13", "Stored:"}},
        {"an earlier day's lap details only opened in History, its file the engine's",
         14,
         10,
         0,
         Earlier::savedByTheEngine,
         openLap + "cell lapTable 5 0\nwait 1\nbar left\nwait 1\nback\nwait 1\nback\nwait 1\ntab 0\n",
         1,
         {},
         {"2026-12-13", "Stored:"}},
        {"yesterday removed in More after midnight",
         14,
         23,
         58,
         Earlier::none,
         "wait 300\ntab More\nwait 1\ncell moreTable 2 0\nwait 1\ncell settingsTable 2 0\nwait 1\n"
         "tap resetCollectedDataButton\nwait 1\nbar right\nwait 1\nsheet 0\nwait 1\nbar left\nwait 1\ntab "
         "0\n",
         2,
         {"Day:         2026-12-14\nSteps:       0\n",
          " fewer than the detector heard: {D} steps" + removed + "2026-12-15 00:03)\n"},
         {"earlier runs"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto totals = runFromAFreshHome(
            row.earlier,
            platform::Calendar::localDate(2026, 12, row.startDay, row.startHour, row.startMinute),
            row.script);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        const std::string report = RunCommand::report(*totals);
        ASSERT_EQ(totals->days.size(), row.days) << report;
        const uint32_t heard = totals->walkSteps + totals->jogSteps + totals->runSteps;
        const uint32_t walked = totals->days.back().steps;
        // The day walked is the last listed.
        EXPECT_NE(("\n" + report)
                      .find("\nDay:         2026-12-" +
                            std::to_string(row.startDay == 14 && row.startHour == 23 ? 15 : row.startDay) +
                            "\nSteps:       " + std::to_string(walked) + "\n"),
                  std::string::npos)
            << report;
        for (const auto& said : row.said) {
            const std::string line = replaced(said, "{D}", heard > walked ? heard - walked : 0);
            EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
        }
        for (const auto& unsaid : row.unsaid)
            EXPECT_EQ(report.find(unsaid), std::string::npos) << unsaid << "\n" << report;
    }
}

// "Reset all settings" ends the application as a process ends: nothing after it is played, counted
// or stored (the script's later lines included), and the report says where the run stopped.
TEST_F(StoredStepsReportTest, theApplicationsExitEndsTheRun) {
    m_clock.setNow(platform::Calendar::localDate(2026, 12, 14, 10, 0));
    const std::string script = m_root + "/reset.script";
    std::ofstream(script, std::ios::trunc)
        << "wait 120\ntab More\nwait 1\ncell moreTable 2 0\nwait 1\ncell settingsTable 2 0\nwait 1\n"
           "tap resetAllSettingsButton\nwait 1\nsheet 0\nwait 200\ntap noSuchButton\n";
    RunCommand::Options o;
    o.home = m_root + "/home";
    o.accel = kWalk;
    o.script = script;
    auto totals = RunCommand::run(o);
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    const std::string report = RunCommand::report(*totals);
    EXPECT_EQ(totals->exitStatus, 0);
    ASSERT_TRUE(totals->quitAt) << report;
    EXPECT_EQ(report.rfind("Quit:        the application ended itself at 10:02 (as it does after \"Reset all "
                           "settings\")",
                           0),
              0u)
        << report;
    ASSERT_EQ(totals->days.size(), 1u) << report;
    // The day holds what was walked up to the reset, every step heard stored.
    const uint32_t heard = totals->walkSteps + totals->jogSteps + totals->runSteps;
    EXPECT_EQ(totals->days[0].steps, heard) << report;
    EXPECT_LE(totals->days[0].activeSeconds, 125u) << report;
    EXPECT_EQ(report.find("Stored:"), std::string::npos) << report;
}

} // namespace
