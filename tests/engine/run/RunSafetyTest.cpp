// What the run command refuses, and what it leaves behind when it does: nothing.

#include "engine/run/RunCommand.h"
#include "engine/run/RunHome.h"
#include "platform/device/TouchScript.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Home.h"
#include "tests/engine/shell/ShellTest.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Kind = platform::AccelGenerator::Kind;

class RunSafetyTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        platform::AccelGenerator generator(7);
        generator.add({Kind::walk, 110.0, 120.0});
        expectedSteps = generator.totalSteps();
        accel = m_root + "/walk.csv";
        ASSERT_TRUE(generator.recording().write(accel).ok());
    }
    void TearDown() override {
        RunCommand::clearStop();
        ShellTest::TearDown();
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = m_root + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    RunCommand::Options options() const {
        RunCommand::Options o;
        o.home = home();
        o.accel = accel;
        return o;
    }
    std::string home() const { return m_root + "/run-home"; }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string accel;
    uint32_t expectedSteps = 0;
};

// A slip in the script or an output path stops the run before the home folder exists.
TEST_F(RunSafetyTest, scriptAndOutputErrorsWriteNothing) {
    const std::string script = write("day.script", "wait 10\ntap 10 10\nwait nan\n");
    struct Case {
        const char* name;
        std::function<void(RunCommand::Options&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"bad wait on line 3", [&](auto& o) { o.script = script; }, script + ":3: wait needs seconds"},
        {"unknown command", [&](auto& o) { o.script = write("fly.script", "wait 1\nfly away\n"); },
         m_root + "/fly.script:2: unknown command fly"},
        {"month 13", [&](auto& o) { o.script = write("clock.script", "clock 2027-13-01 10:00\n"); },
         m_root + "/clock.script:1: clock: no such day: \"2027-13-01\""},
        {"missing script", [&](auto& o) { o.script = m_root + "/none.script"; },
         "cannot read the script " + m_root + "/none.script"},
        {"script is a folder", [&](auto& o) { o.script = m_root; },
         "the script " + m_root + " is a folder, not a file"},
        {"screenshot in no folder", [&](auto& o) { o.screenshot = m_root + "/no/such/shot.png"; },
         "cannot write a picture to " + m_root + "/no/such/shot.png: no folder " + m_root + "/no/such"},
        {"script's screenshot in no folder",
         [&](auto& o) { o.script = write("shot.script", "wait 1\nscreenshot /no/such/a.png\n"); },
         m_root + "/shot.script:2: cannot write a picture to /no/such/a.png: no folder /no/such"},
        {"speaker in no folder", [&](auto& o) { o.speaker = m_root + "/no/such/s.wav"; },
         "cannot write the speaker's file " + m_root + "/no/such/s.wav: no folder " + m_root + "/no/such"},
        {"empty home", [&](auto& o) { o.home = ""; }, "--home names no folder (an empty name)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = options();
        c.change(o);
        auto totals = RunCommand::run(o);
        ASSERT_FALSE(totals.ok());
        EXPECT_EQ(totals.error().message, c.message);
        EXPECT_FALSE(fs::exists(home()));
    }
}

// A button the script names that never shows is found only while running: the run fails, and
// the home is left as it was, so running the corrected script does not count the walk twice.
TEST_F(RunSafetyTest, aScriptThatFailsWhileRunningLeavesTheHomeAsItWas) {
    auto o = options();
    ASSERT_TRUE(RunCommand::run(o).ok());
    const std::string dayFile = home() + "/Documents/2012-03-05.day-archive";
    const std::string settings = home() + "/Documents/Zirezudiz-Settings.plist";
    const std::string day = slurp(dayFile);
    const std::string stored = slurp(settings);
    ASSERT_FALSE(day.empty());
    auto listing = [this] {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(home()))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();

    m_clock.advance(3600.0);
    o.script = write("late.script", "wait 90\nscreenshot " + home() + "/mid.png\ntap noSuchButton\n");
    auto failed = RunCommand::run(o);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, o.script.value() + ":3: no target noSuchButton");
    EXPECT_EQ(slurp(dayFile), day);
    EXPECT_EQ(slurp(settings), stored);
    EXPECT_EQ(listing(), before);

    // In a home the failed run made itself, nothing stays at all.
    o.home = m_root + "/fresh-home";
    ASSERT_FALSE(RunCommand::run(o).ok());
    EXPECT_FALSE(fs::exists(m_root + "/fresh-home"));
}

// The home folder is made before anything is written, so pictures may go straight into it.
TEST_F(RunSafetyTest, picturesMayGoIntoTheHomeFolderTheRunMakes) {
    auto o = options();
    o.home = home() + "/";
    o.screenshot = home() + "/last.png";
    o.script = write("shot.script", "wait 1\nscreenshot " + home() + "/first.png\n");
    auto totals = RunCommand::run(o);
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    EXPECT_TRUE(fs::exists(home() + "/first.png"));
    EXPECT_TRUE(fs::exists(home() + "/last.png"));
    EXPECT_TRUE(fs::exists(home() + "/last.txt"));
    // A run that went through keeps no copy of the home behind.
    EXPECT_FALSE(fs::exists(home() + "/" + RunHome::kSnapshotFolder));
}

// Outputs are compared with the inputs by the file they are, not by how they are spelled.
TEST_F(RunSafetyTest, outputsNeverOverwriteTheRunsInputs) {
    const std::string script = write("day.script", "wait 1\n");
    const std::string linked = m_root + "/linked.png";
    ASSERT_EQ(::link(script.c_str(), linked.c_str()), 0);
    const std::string before = slurp(accel);
    struct Case {
        const char* name;
        std::function<void(RunCommand::Options&)> change;
        const char* fragment;
    };
    const Case cases[] = {
        {"speaker over the recording", [&](auto& o) { o.speaker = accel; }, "--speaker"},
        {"speaker over it by another spelling", [&](auto& o) { o.speaker = m_root + "/./walk.csv"; },
         "--speaker"},
        {"screenshot over a hard link of the script",
         [&](auto& o) {
             o.script = script;
             o.screenshot = linked;
         },
         "--screenshot"},
        {"screenshot's text over the recording",
         [&](auto& o) {
             o.screenshot = m_root + "/walk.png";
             o.accel = write("walk.txt", before);
         },
         "--screenshot's text"},
        {"script's screenshot over the recording",
         [&](auto& o) { o.script = write("over.script", "screenshot " + accel + "\n"); },
         "the script's screenshot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = options();
        c.change(o);
        auto totals = RunCommand::run(o);
        ASSERT_FALSE(totals.ok());
        EXPECT_NE(totals.error().message.find(c.fragment), std::string::npos) << totals.error().message;
        EXPECT_NE(totals.error().message.find("would be overwritten"), std::string::npos);
        EXPECT_FALSE(fs::exists(home()));
    }
    EXPECT_EQ(slurp(accel), before);
    EXPECT_EQ(slurp(script), "wait 1\n");
}

TEST_F(RunSafetyTest, unusableHomeIsRefusedAtOnce) {
    const std::string file = write("a-file", "not a folder");
    auto o = options();
    o.home = file;
    auto totals = RunCommand::run(o);
    ASSERT_FALSE(totals.ok());
    EXPECT_EQ(totals.error().message, "the home folder " + file + " is not a folder");
    EXPECT_EQ(slurp(file), "not a folder");

    o.home = file + "/inside";
    totals = RunCommand::run(o);
    ASSERT_FALSE(totals.ok());
    EXPECT_EQ(totals.error().message.rfind("cannot make the home folder " + file + "/inside: ", 0), 0u)
        << totals.error().message;

    // A home the run makes is the owner's alone.
    ASSERT_TRUE(RunCommand::run(options()).ok());
    EXPECT_EQ(fs::status(home()).permissions() & fs::perms::all, fs::perms::owner_all);

    // The superuser may write anywhere, so only others see the mode refused.
    if (::geteuid() != 0) {
        const std::string locked = m_root + "/read-only";
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        o.home = locked;
        totals = RunCommand::run(o);
        ASSERT_FALSE(totals.ok());
        EXPECT_EQ(totals.error().message, "cannot write in the home folder " + locked);
        fs::permissions(locked, fs::perms::owner_all);
    }
}

// A second run on a home another run holds is refused, and the first run's day stays whole.
TEST_F(RunSafetyTest, aHomeInUseIsRefused) {
    auto held = RunHome::open(home());
    ASSERT_TRUE(held.ok());
    auto totals = RunCommand::run(options());
    ASSERT_FALSE(totals.ok());
    EXPECT_EQ(totals.error().message, "the home folder " + home() + " is in use by another run");
    EXPECT_FALSE(fs::exists(home() + "/Documents"));
}

// A run killed between writing and renaming leaves temporaries; the next run clears them, and
// only them.
TEST_F(RunSafetyTest, staleTemporariesAreRemovedAtStartUp) {
    fs::create_directories(home() + "/Documents");
    fs::create_directories(home() + "/Library/Preferences");
    const std::vector<std::pair<std::string, bool>> files = {
        {"Documents/2012-03-05.day-archive.tmp-Ab3dE9", false},
        {"Library/Preferences/settings.plist.tmp-ZZZZZZ", false},
        {"Documents/notes.tmp-abc", true},       // not the writer's shape
        {"Documents/notes.tmp-abcdefg", true},   // seven characters
        {"Documents/notes.tmp-abc!ef", true},    // not letters and digits
        {"Documents/sub.tmp-Ab3dE9/keep", true}, // inside a folder of that name
    };
    for (const auto& [name, kept] : files) {
        fs::create_directories(fs::path(home() + "/" + name).parent_path());
        std::ofstream(home() + "/" + name) << "x";
    }
    ASSERT_TRUE(RunCommand::run(options()).ok());
    for (const auto& [name, kept] : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::exists(home() + "/" + name), kept);
    }
}

// Setting the phone's clock mid-run moves the wall clock only: the rest of the recording plays,
// and the day the clock was set to is reported too.
TEST_F(RunSafetyTest, settingTheClockKeepsTheRecordingPlaying) {
    auto o = options();
    o.script = write("clock.script", "wait 60\nclock 2027-01-01 10:00\n");
    auto totals = RunCommand::run(o);
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    const uint32_t heard = totals->walkSteps + totals->jogSteps + totals->runSteps;
    EXPECT_NEAR(heard, expectedSteps, 0.03 * expectedSteps);
    ASSERT_EQ(totals->days.size(), 2u);
    EXPECT_EQ(totals->days[0].date, "2012-03-05");
    EXPECT_EQ(totals->days[1].date, "2027-01-01");
    EXPECT_GT(totals->days[1].steps, 0u);
}

// A phone whose clock is set back keeps timing the walk: the active time and calories go on
// from the sensors' own time, wherever the clock was set.
TEST_F(RunSafetyTest, settingTheClockBackKeepsCountingTimeAndCalories) {
    const struct {
        const char* clock;
        size_t days;
    } cases[] = {{"2012-03-04 10:00", 2}, {"2012-03-05 09:00", 1}, {"2012-03-06 10:00", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        fs::remove_all(home());
        m_clock.setNow(platform::Calendar::localDate(2012, 3, 5, 10, 0));
        auto o = options();
        o.script = write("clock.script", std::string("wait 5\nclock ") + c.clock + "\n");
        auto totals = RunCommand::run(o);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        ASSERT_EQ(totals->days.size(), c.days);
        uint32_t seconds = 0;
        for (const auto& day : totals->days)
            seconds += day.activeSeconds;
        const auto& last = totals->days.back();
        EXPECT_EQ(last.date, std::string(c.clock).substr(0, 10));
        EXPECT_NEAR(seconds, 120, 6);
        EXPECT_GT(last.activeSeconds, 100u);
        EXPECT_GT(last.calories, 5.0f);
    }
}

// A walk across midnight is reported for both days, each as its file holds it.
TEST_F(RunSafetyTest, aReplayAcrossMidnightReportsEachDay) {
    m_clock.setNow(platform::Calendar::localDate(2012, 3, 5, 23, 59));
    auto totals = RunCommand::run(options());
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    ASSERT_EQ(totals->days.size(), 2u);
    EXPECT_EQ(totals->days[0].date, "2012-03-05");
    EXPECT_EQ(totals->days[1].date, "2012-03-06");
    uint32_t stored = 0;
    for (const auto& day : totals->days) {
        SCOPED_TRACE(day.date);
        EXPECT_GT(day.steps, 0u);
        EXPECT_TRUE(day.dayFileWritten);
        EXPECT_EQ(Day::loadDay(platform::Calendar::parseDay(day.date).value())->getSteps(), day.steps);
        stored += day.steps;
    }
    EXPECT_NEAR(stored, expectedSteps, 0.05 * expectedSteps);
    const std::string report = RunCommand::report(*totals);
    EXPECT_NE(
        report.find("Day:         2012-03-05\nSteps:       " + std::to_string(totals->days[0].steps) + "\n"),
        std::string::npos)
        << report;
    EXPECT_NE(
        report.find("Day:         2012-03-06\nSteps:       " + std::to_string(totals->days[1].steps) + "\n"),
        std::string::npos);
    EXPECT_NE(report.find("Detector:    walking " + std::to_string(totals->walkSteps) + ", jogging"),
              std::string::npos);
}

// Ctrl-C ends the run as the phone's termination does: settings and day saved, report given.
TEST_F(RunSafetyTest, aStopRequestEndsTheRunAsQuittingDoes) {
    RunCommand::requestStop();
    auto totals = RunCommand::run(options());
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    EXPECT_TRUE(totals->interrupted);
    EXPECT_LT(totals->walkSteps + totals->jogSteps + totals->runSteps, expectedSteps / 2);
    EXPECT_TRUE(fs::exists(home() + "/Documents/Zirezudiz-Settings.plist"));
    EXPECT_EQ(RunCommand::report(*totals).rfind("Interrupted:", 0), 0u);
}

TEST_F(RunSafetyTest, withoutResourcesTheApplicationDoesNotStart) {
    platform::Bundle::setMainPath(m_root + "/no-resources");
    auto totals = RunCommand::run(options());
    ASSERT_FALSE(totals.ok());
    EXPECT_EQ(totals.error().message.rfind("cannot start the application", 0), 0u) << totals.error().message;
    EXPECT_FALSE(fs::exists(home()));
}

TEST_F(RunSafetyTest, resourcesAreFoundBesideTheProgramOrUnderItsPrefix) {
    const fs::path prefix = m_root + "/prefix";
    fs::create_directories(prefix / "bin" / "resources");
    fs::create_directories(prefix / "share" / "zirezudiz");
    std::ofstream((prefix / "share" / "zirezudiz" / "Info.plist").string()) << "<plist/>";
    const std::string program = (prefix / "bin" / "zirezudiz").string();
    // An empty "resources" beside it holds no bundle: the installed one wins.
    EXPECT_EQ(RunCommand::findResources(program), (prefix / "share" / "zirezudiz").string());
    std::ofstream((prefix / "bin" / "resources" / "Info.plist").string()) << "<plist/>";
    EXPECT_EQ(RunCommand::findResources(program), (prefix / "bin" / "resources").string());
    EXPECT_EQ(RunCommand::findResources(m_root + "/elsewhere/zirezudiz"), "");
}

} // namespace

namespace {

// The scripts the README tells people to run stay scripts the run accepts.
TEST(SampleScriptsTest, everySampleScriptPassesTheCheck) {
    platform::Window window;
    std::ostringstream output;
    platform::TouchScript checker(window, output);
    // Their pictures go to folders that exist only once the build or the run has made them.
    checker.setOutputCheck([](const std::string&) { return platform::Expected<void>(); });
    size_t scripts = 0;
    for (const auto& entry : fs::directory_iterator(ZZ_SOURCE_DIR "/samples")) {
        if (entry.path().extension() != ".script")
            continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path());
        auto checked = checker.check(in, entry.path().string());
        EXPECT_TRUE(checked.ok()) << checked.error().message;
        ++scripts;
    }
    EXPECT_GT(scripts, 0u);
}

} // namespace
