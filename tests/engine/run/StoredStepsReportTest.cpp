// A location track changes the steps a walk stores (each leg stores the steps its distance and
// stride give in place of the detector's); the report says by how many and why, and says nothing
// when the files hold what the detector heard.

#include "engine/run/RunCommand.h"
#include "platform/foundation/Calendar.h"
#include "tests/engine/shell/ShellTest.h"

#include <filesystem>
#include <fstream>

namespace {

class StoredStepsReportTest : public ShellTest {
protected:
    void TearDown() override {
        RunCommand::clearStop();
        ShellTest::TearDown();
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
        o.accel = ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.csv";
        if (c.track)
            o.gpx = ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.gpx";
        auto totals = RunCommand::run(o);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        ASSERT_EQ(totals->days.size(), 1u);
        const uint32_t heard = totals->walkSteps + totals->jogSteps + totals->runSteps;
        const uint32_t stored = totals->days[0].steps;
        const std::string report = RunCommand::report(*totals);
        if (!c.track) {
            EXPECT_EQ(stored, heard);
            EXPECT_EQ(report.find("Stored:"), std::string::npos) << report;
            continue;
        }
        ASSERT_NE(stored, heard);
        const uint32_t difference = stored > heard ? stored - heard : heard - stored;
        const std::string line = "Stored:      " + std::to_string(stored) +
                                 " steps in the day files above, " + std::to_string(difference) +
                                 (stored > heard ? " more" : " fewer") +
                                 " than the detector heard: while a location track (--gpx) is in use";
        EXPECT_NE(report.find("\n" + line), std::string::npos) << report;
    }
}

// Only the reasons that apply: a second run without a track is told of the earlier run's steps,
// not of a track.
TEST_F(StoredStepsReportTest, theStoredLineNamesOnlyTheReasonsOfThisRun) {
    const std::string home = m_root + "/home";
    m_clock.setNow(platform::Calendar::localDate(2026, 12, 14, 10, 0));
    RunCommand::Options o;
    o.home = home;
    o.accel = ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.csv";
    ASSERT_TRUE(RunCommand::run(o).ok());
    m_clock.setNow(platform::Calendar::localDate(2026, 12, 14, 11, 0));
    auto second = RunCommand::run(o);
    ASSERT_TRUE(second.ok()) << second.error().message;
    const std::string report = RunCommand::report(*second);
    EXPECT_NE(report.find(" more than the detector heard: a day file also keeps earlier runs' steps\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("--gpx"), std::string::npos) << report;
    EXPECT_EQ(report.find("countdown"), std::string::npos) << report;
}

// A day the run only passed through (the date at launch, before the script set the clock) is not
// reported; the day it stored is.
TEST_F(StoredStepsReportTest, theReportListsOnlyTheDaysTheRunStored) {
    m_clock.setNow(platform::Calendar::localDate(2026, 12, 14, 10, 0));
    const std::string script = m_root + "/clock.script";
    std::ofstream(script) << "clock 2027-03-01 09:00\n";
    RunCommand::Options o;
    o.home = m_root + "/home";
    o.accel = ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.csv";
    o.script = script;
    auto totals = RunCommand::run(o);
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    ASSERT_EQ(totals->days.size(), 2u);
    const std::string report = RunCommand::report(*totals);
    EXPECT_EQ(report.find("2026-12-14"), std::string::npos) << report;
    EXPECT_EQ(report.rfind("Day:         2027-03-01\n", 0), 0u) << report;
}

} // namespace
