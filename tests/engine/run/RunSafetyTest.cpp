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
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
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
    // The message of a run with `change` made to the options; empty when the run goes through.
    std::string refusal(const std::function<void(RunCommand::Options&)>& change) const {
        auto o = options();
        change(o);
        auto totals = RunCommand::run(o);
        return totals.ok() ? std::string() : totals.error().message;
    }

public:
    static std::string slurp(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

protected:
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
         "--script " + m_root + "/none.script: no such file"},
        {"script is a folder", [&](auto& o) { o.script = m_root; },
         "--script " + m_root + " is a folder; it takes a script file"},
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
        EXPECT_EQ(refusal(c.change), c.message);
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
    o.script = write("late.script", "wait 90\nscreenshot " + m_root + "/mid.png\ntap noSuchButton\n");
    auto failed = RunCommand::run(o);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, o.script.value() + ":3: no target noSuchButton");
    EXPECT_EQ(slurp(dayFile), day);
    EXPECT_EQ(slurp(settings), stored);
    EXPECT_EQ(listing(), before);

    // In a home the failed run made itself, nothing stays at all, not even the folders made for it.
    o.home = m_root + "/new/parents/fresh-home";
    ASSERT_FALSE(RunCommand::run(o).ok());
    EXPECT_FALSE(fs::exists(m_root + "/new"));
}

// What the home holds, every file with its bytes and every folder, at any depth.
std::map<std::string, std::string> contents(const std::string& root) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string inside = entry.path().lexically_relative(root).string();
        if (entry.is_symlink())
            found[inside] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) // by a digest: a failure then shows no megabytes
            found[inside] =
                std::to_string(std::hash<std::string>()(RunSafetyTest::slurp(entry.path().string())));
        else
            found[inside] = entry.is_directory() ? "folder" : "other";
    }
    return found;
}

// Whatever a failed run did to the home, anywhere in it, is undone: the mail it left in the
// outbox, the crash notice it removed, a day it replaced, a folder it made.
TEST_F(RunSafetyTest, rollingBackPutsBackEveryFileAtAnyDepth) {
    const std::map<std::string, std::string> files = {
        {"Documents/2012-03-05.day-archive", "the stored day"},
        {"Library/Outbox/1.eml", "an earlier mail"},
        {"Library/Caches/crashes/notice.plcrash", "a crash notice"},
        {"Library/Caches/crashes/old/older.plcrash", "an older one"},
        {"tmp/deep/er/still/a.txt", "deep"},
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    const Case cases[] = {
        {"mail added to the outbox",
         [](const fs::path& h) { std::ofstream(h / "Library/Outbox/2.eml") << "new"; }},
        {"crash notices removed", [](const fs::path& h) { fs::remove_all(h / "Library/Caches/crashes"); }},
        {"day replaced",
         [](const fs::path& h) {
             std::ofstream(h / "Documents/new") << "replaced";
             fs::rename(h / "Documents/new", h / "Documents/2012-03-05.day-archive");
         }},
        {"deep file removed, folder made",
         [](const fs::path& h) {
             fs::remove(h / "tmp/deep/er/still/a.txt");
             fs::create_directories(h / "Library/New/Inner");
             std::ofstream(h / "Library/New/Inner/x") << "x";
         }},
        {"everything at once", [](const fs::path& h) { fs::remove_all(h / "Library"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home());
        for (const auto& [name, text] : files) {
            fs::create_directories(fs::path(home() + "/" + name).parent_path());
            std::ofstream(home() + "/" + name) << text;
        }
        const auto before = contents(home());
        {
            auto held = RunHome::open(home());
            ASSERT_TRUE(held.ok());
            ASSERT_TRUE(held->takeSnapshot().ok());
            c.change(home());
            held->rollBack();
        }
        auto after = contents(home());
        after.erase(RunHome::kLockFile);
        EXPECT_EQ(after, before);
    }
}

// Every input, option and script line that cannot work is refused before anything is written:
// the home and every file around it stay byte for byte as they were.
TEST_F(RunSafetyTest, badInputsAndOutputsAreRefusedBeforeAnythingIsWritten) {
    ASSERT_TRUE(RunCommand::run(options()).ok());
    const std::string h = home();
    const std::string day = h + "/Documents/2012-03-05.day-archive";
    ASSERT_TRUE(fs::exists(day));
    const std::string fifo = m_root + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = m_root + "/loop";
    fs::create_symlink(loop, loop);
    fs::create_directories(m_root + "/music");
    const std::string song = write("music/01-song.wav", "RIFF");
    fs::create_directory_symlink(h, m_root + "/alias");
    std::string wide = "wait 1\n";
    while (wide.size() <= (1u << 20))
        wide += wide;
    const std::string big = write("big.script", wide);
    const std::string longLine = write("long.script", "wait 1\ntap " + std::string(5000, 'x') + "\n");
    const std::string shot = m_root + "/shot.png";
    const std::string intoHome = write("home.script", "screenshot " + h + "/a.png\n");
    const std::string overShot = write("same.script", "screenshot " + shot + "\n");
    struct Case {
        const char* name;
        std::function<void(RunCommand::Options&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"recording is a pipe", [&](auto& o) { o.accel = fifo; },
         "--accel " + fifo + " is not a regular file; it takes a file"},
        {"recording is a device", [&](auto& o) { o.accel = "/dev/zero"; },
         "--accel /dev/zero is not a regular file; it takes a file"},
        {"recording is a link loop", [&](auto& o) { o.accel = loop; },
         "--accel " + loop + ": Too many levels of symbolic links"},
        {"track is a pipe", [&](auto& o) { o.gpx = fifo; },
         "--gpx " + fifo + " is not a regular file; it takes a file"},
        {"script is a pipe", [&](auto& o) { o.script = fifo; },
         "--script " + fifo + " is not a regular file; it takes a script file"},
        {"script is a device", [&](auto& o) { o.script = "/dev/zero"; },
         "--script /dev/zero is not a regular file; it takes a script file"},
        {"script over a megabyte", [&](auto& o) { o.script = big; },
         big + " is longer than 1 MB; a script is a text of commands"},
        {"script line too long", [&](auto& o) { o.script = longLine; },
         longLine + ":2: a line longer than 4096 bytes"},
        {"speaker is a link loop", [&](auto& o) { o.speaker = loop; },
         "--speaker " + loop + ": Too many levels of symbolic links"},
        {"music folder is a link loop", [&](auto& o) { o.music = loop; },
         "--music: no folder at " + loop + ": Too many levels of symbolic links"},
        {"screenshot to a device", [&](auto& o) { o.screenshot = "/dev/null"; },
         "--screenshot /dev/null is not a regular file; it takes a file name"},
        {"speaker over the stored day", [&](auto& o) { o.speaker = day; },
         "--speaker " + day + " is inside the home folder " + h +
             "; it would be overwritten or overwrite the run's own files"},
        {"screenshot into the home", [&](auto& o) { o.screenshot = h + "/shot.png"; },
         "--screenshot " + h + "/shot.png is inside the home folder " + h +
             "; it would be overwritten or overwrite the run's own files"},
        {"screenshot into the home by a link", [&](auto& o) { o.screenshot = m_root + "/alias/shot.png"; },
         "--screenshot " + m_root + "/alias/shot.png is inside the home folder " + h +
             "; it would be overwritten or overwrite the run's own files"},
        {"script's screenshot into the home", [&](auto& o) { o.script = intoHome; },
         m_root + "/home.script:1: screenshot " + h + "/a.png is inside the home folder " + h +
             "; it would be overwritten or overwrite the run's own files"},
        {"speaker over a song",
         [&](auto& o) {
             o.music = m_root + "/music";
             o.speaker = song;
         },
         "--speaker " + song + " is inside the music folder " + m_root + "/music; it would be overwritten"},
        {"screenshot's text over the screenshot", [&](auto& o) { o.screenshot = m_root + "/out.txt"; },
         "--screenshot's text " + m_root + "/out.txt is also --screenshot " + m_root +
             "/out.txt; one would overwrite the other"},
        {"speaker and screenshot one file",
         [&](auto& o) {
             o.speaker = shot;
             o.screenshot = shot;
         },
         "--screenshot " + shot + " is also --speaker " + shot + "; one would overwrite the other"},
        {"script's screenshot over the last one",
         [&](auto& o) {
             o.screenshot = shot;
             o.script = overShot;
         },
         "the script's screenshot " + shot + " is also --screenshot " + shot +
             "; one would overwrite the other"},
    };
    const auto before = contents(m_root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.change), c.message);
        EXPECT_EQ(contents(m_root), before);
    }
}

// Pictures go beside the home, whichever way the home is spelled.
TEST_F(RunSafetyTest, picturesGoBesideTheHome) {
    auto o = options();
    o.home = home() + "/";
    o.screenshot = m_root + "/last.png";
    o.script = write("shot.script", "wait 1\nscreenshot " + m_root + "/first.png\n");
    auto totals = RunCommand::run(o);
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    EXPECT_TRUE(fs::exists(m_root + "/first.png"));
    EXPECT_TRUE(fs::exists(m_root + "/last.png"));
    EXPECT_TRUE(fs::exists(m_root + "/last.txt"));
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
         "over.script:1: screenshot"},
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
    // --resources takes the place of both, when it holds a bundle.
    auto parsed =
        RunCommand::parseArguments({"--accel", "a.csv", "--resources", (prefix / "share").string()});
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    auto chosen = RunCommand::chooseResources(*parsed, program);
    ASSERT_FALSE(chosen.ok());
    EXPECT_EQ(chosen.error().message, "--resources " + (prefix / "share").string() + " holds no Info.plist");
    parsed->resources = (prefix / "share" / "zirezudiz").string();
    chosen = RunCommand::chooseResources(*parsed, program);
    ASSERT_TRUE(chosen.ok()) << chosen.error().message;
    EXPECT_EQ(*chosen, *parsed->resources);
    parsed->resources.reset();
    EXPECT_EQ(RunCommand::chooseResources(*parsed, program).value(), (prefix / "bin" / "resources").string());
    EXPECT_FALSE(RunCommand::chooseResources(*parsed, m_root + "/elsewhere/zirezudiz").ok());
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
