// However a run ends (with its recording, by Ctrl-C, by SIGTERM) and wherever the application is
// then (in front, in the background, or back in the background after a return to the front), the
// day holds every step the detector heard, with the time and calories of the walk: the application
// counts on in the background, and its termination stores what was counted since the background
// save. The report says nothing is missing.

#include "tests/engine/run/ProgramRun.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

// A field's line of the report ("Active time: 0:09:59"), without its line end; empty when missing.
std::string reportField(const std::string& report, const std::string& field) {
    const size_t at = ("\n" + report).find("\n" + field);
    if (at == std::string::npos)
        return {};
    return report.substr(at, report.find('\n', at) - at);
}

// The steps the detector heard, from the report's Detector line; -1 when missing.
long heardSteps(const std::string& report) {
    long heard = 0;
    for (const char* kind : {"walking ", "jogging ", "running "}) {
        const size_t at = report.find(kind, report.find("Detector:"));
        if (at == std::string::npos)
            return -1;
        heard += std::stol(report.substr(at + std::string(kind).size()));
    }
    return heard;
}

// The sum of a field's numbers over the days the report lists (a real-time run may pass midnight);
// a time ("0:09:59") in seconds. -1 when the report has none.
long summed(const std::string& report, const std::string& field) {
    long sum = -1;
    for (size_t at = report.find(field); at != std::string::npos; at = report.find(field, at + 1)) {
        if (at > 0 && report[at - 1] != '\n')
            continue;
        unsigned hours = 0, minutes = 0, seconds = 0;
        const char* value = report.c_str() + at + field.size();
        long number = 0;
        if (std::sscanf(value, " %u:%u:%u", &hours, &minutes, &seconds) == 3)
            number = static_cast<long>(hours * 3600 + minutes * 60 + seconds);
        else
            number = std::atol(value);
        sum = std::max(sum, 0L) + number;
    }
    return sum;
}

class RunEndingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = makeTemporaryFolder("zz-endings");
        ASSERT_FALSE(m_root.empty());
    }
    void TearDown() override { fs::remove_all(m_root); }

    // In virtual time the script pins the date first; a real-time run cannot set the clock.
    std::string script(const std::string& name, const std::string& lines, bool virtualTime = true) const {
        const std::string path = m_root + "/" + name + ".script";
        std::ofstream(path) << (virtualTime ? kPinnedClock : "") << lines;
        return path;
    }

    std::string m_root;
};

// Every step the detector heard is stored, and the report has no Stored line to explain.
void expectEveryStepStored(const Outcome& outcome) {
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const long heard = heardSteps(outcome.out);
    ASSERT_GT(heard, 0) << outcome.out;
    EXPECT_EQ(summed(outcome.out, "Steps:"), heard) << outcome.out;
    EXPECT_EQ(reportField(outcome.out, "Stored:"), "") << outcome.out;
}

// The recording's end: the ten-minute sample in virtual time. A background period stores what the
// same walk stores in front, to the step, second and calorie.
TEST_F(RunEndingsTest, aRunEndingWithItsRecordingStoresTheWalkWhereverTheApplicationIs) {
    const struct {
        const char* name;
        const char* lines;
    } rows[] = {
        {"in front", "wait 5\nwait 590\n"},
        {"in the background", "wait 5\nbackground\nwait 590\n"},
        {"back in the background after a return to the front",
         "wait 5\nbackground\nwait 200\nforeground\nwait 100\nbackground\nwait 290\n"},
    };
    Children children(m_root);
    std::string inFront;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string home = m_root + "/home-" + std::to_string(&row - rows);
        const Outcome outcome = children.run({kProgram, "--home", home, "--accel",
                                              ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.csv", "--script",
                                              script("end", row.lines)});
        expectEveryStepStored(outcome);
        // The walk's own figures, as the day file holds them.
        std::string figures;
        for (const char* field : {"Steps:", "Distance:", "Active time:", "Calories:"})
            figures += reportField(outcome.out, field) + "\n";
        if (inFront.empty()) {
            inFront = figures;
            EXPECT_GE(summed(outcome.out, "Active time:"), 595) << outcome.out;
            continue;
        }
        EXPECT_EQ(figures, inFront);
    }
}

// Ctrl-C and SIGTERM, in real time on a walk longer than the run: the signal comes once the script
// has played its last line before the long wait (its picture is there), a few seconds after the
// last time the application went to the background.
TEST_F(RunEndingsTest, aSignalledRunStoresWhatWasCountedWhereverTheApplicationIs) {
    const std::string walk = m_root + "/walk.csv";
    ASSERT_TRUE(writeWalk(walk, 11, 120.0));
    const struct {
        const char* name;
        const char* lines;
        int signal;
    } rows[] = {
        {"in front, Ctrl-C", "wait 6\n", SIGINT},
        {"in the background, Ctrl-C", "wait 2\nbackground\nwait 4\n", SIGINT},
        {"in the background, SIGTERM", "wait 2\nbackground\nwait 4\n", SIGTERM},
        {"back in the background after a return to the front, SIGTERM",
         "wait 1\nbackground\nwait 1\nforeground\nwait 1\nbackground\nwait 3\n", SIGTERM},
    };
    Children children(m_root);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string index = std::to_string(&row - rows);
        const std::string home = m_root + "/home-" + index;
        const std::string ready = m_root + "/ready-" + index + ".png";
        Child child = children.start(
            {kProgram, "--home", home, "--accel", walk, "--real-time", "--script",
             script("signal", std::string(row.lines) + "screenshot " + ready + "\nwait 600\n", false)});
        ASSERT_TRUE(whileRunning(child, [&] { return fs::exists(m_root + "/ready-" + index + ".txt"); }))
            << children.errorSoFar(child);
        child.signal(row.signal);
        const Outcome outcome = children.finish(child);
        EXPECT_EQ(outcome.out.rfind("Interrupted:", 0), 0u) << outcome.out;
        expectEveryStepStored(outcome);
        // The six seconds the script waited were counted, the background's too (each day's time in
        // whole seconds, should midnight split them).
        EXPECT_GE(summed(outcome.out, "Active time:"), 4) << outcome.out;
    }
}

} // namespace
