// What the run command refuses, and what it leaves behind when it does: nothing.

#include "ads/adnet/ADNDeviceCommands.h"
#include "ads/inhouse/AdvertDeviceCommands.h"
#include "ads/richmedia/RMDeviceCommands.h"
#include "engine/run/RunCommand.h"
#include "engine/run/RunHome.h"
#include "platform/device/TouchScript.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/Home.h"
#include "tests/engine/run/HomeContents.h"
#include "tests/engine/shell/ShellTest.h"
#include "tests/platform/foundation/WholeFile.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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
    const std::string day = wholeFile(dayFile);
    const std::string stored = wholeFile(settings);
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
    // The speaker's file of an earlier run is not replaced by the sound of a failed one.
    o.speaker = write("kept.wav", "an earlier run's sound");
    auto failed = RunCommand::run(o);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message,
              o.script.value() +
                  ":3: no target noSuchButton (not on screen yet; wait first, or check the name)");
    EXPECT_EQ(wholeFile(dayFile), day);
    EXPECT_EQ(wholeFile(settings), stored);
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(wholeFile(*o.speaker) == "an earlier run's sound") << "the speaker's file was replaced";
    o.speaker.reset();

    // In a home the failed run made itself, nothing stays at all, not even the folders made for it.
    o.home = m_root + "/new/parents/fresh-home";
    ASSERT_FALSE(RunCommand::run(o).ok());
    EXPECT_FALSE(fs::exists(m_root + "/new"));
}

// A failed run on a home it made removes the home and, of the folders made for it, each one only
// while it is empty: a home another run took beside it meanwhile stays whole, and so does a file
// another program put in a folder made for the home.
TEST_F(RunSafetyTest, aFailedRunRemovesOnlyWhatItMade) {
    const std::string runs = m_root + "/new/runs";
    {
        auto held = RunHome::open(runs + "/a");
        ASSERT_TRUE(held.ok());
        ASSERT_TRUE(held->takeSnapshot().ok());
        ASSERT_TRUE(platform::noteChange(runs + "/a/day"));
        std::ofstream(runs + "/a/day") << "the failed run's";
        auto beside = RunHome::open(runs + "/b");
        ASSERT_TRUE(beside.ok());
        std::ofstream(runs + "/b/day") << "the other run's";
        std::ofstream(m_root + "/new/notes.txt") << "another program's";
        (void)held->rollBack();
    }
    EXPECT_FALSE(fs::exists(runs + "/a"));
    EXPECT_EQ(wholeFile(runs + "/b/day"), "the other run's");
    EXPECT_TRUE(fs::exists(runs + "/b/" + RunHome::kLockFile));
    EXPECT_EQ(wholeFile(m_root + "/new/notes.txt"), "another program's");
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
        {"Library/Logs/com.zirezudiz.app.log", "an earlier run's line\n"},
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    // As the run's file layer does, each change is noted in the journal before it is made.
    auto noted = [](const fs::path& path) {
        EXPECT_TRUE(platform::noteChange(path.string()));
        return path;
    };
    const Case cases[] = {
        {"mail added to the outbox",
         [&](const fs::path& h) { std::ofstream(noted(h / "Library/Outbox/2.eml")) << "new"; }},
        {"crash notices removed",
         [&](const fs::path& h) { fs::remove_all(noted(h / "Library/Caches/crashes")); }},
        {"day replaced",
         [&](const fs::path& h) {
             std::ofstream(noted(h / "Documents/new")) << "replaced";
             fs::rename(h / "Documents/new", noted(h / "Documents/2012-03-05.day-archive"));
         }},
        {"deep file removed, folder made",
         [&](const fs::path& h) {
             fs::remove(noted(h / "tmp/deep/er/still/a.txt"));
             for (const char* folder : {"Library/New", "Library/New/Inner"}) {
                 fs::create_directories(noted(h / folder));
                 EXPECT_TRUE(platform::noteMadeFolder((h / folder).string()));
             }
             std::ofstream(noted(h / "Library/New/Inner/x")) << "x";
         }},
        {"everything at once", [&](const fs::path& h) { fs::remove_all(noted(h / "Library")); }},
        // The zip log is appended to, not replaced.
        {"log written in place",
         [&](const fs::path& h) {
             std::ofstream(noted(h / "Library/Logs/com.zirezudiz.app.log"), std::ios::app)
                 << "the failed run's line\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home());
        for (const auto& [name, text] : files) {
            fs::create_directories(fs::path(home() + "/" + name).parent_path());
            std::ofstream(home() + "/" + name) << text;
        }
        const auto before = homeContents(home());
        {
            auto held = RunHome::open(home());
            ASSERT_TRUE(held.ok());
            ASSERT_TRUE(held->takeSnapshot().ok());
            c.change(home());
            EXPECT_TRUE(held->rollBack().ok());
        }
        auto after = homeContents(home());
        after.erase(RunHome::kLockFile);
        EXPECT_EQ(after, before);
    }
}

// The day folder may be a link, to a folder beside the home or on another file system (where a
// hard link is refused and the snapshot keeps a copy): a failed run puts back what lies behind it.
TEST_F(RunSafetyTest, aFailedRunPutsBackTheFoldersTheHomeLinksTo) {
    std::string shared = "/dev/shm/zz-linked-XXXXXX";
    if (!::mkdtemp(shared.data()))
        shared.clear();
    struct Case {
        const char* name;
        std::string folder; // where Documents goes, a link to it left in its place
    };
    const Case cases[] = {
        {"beside the home", m_root + "/elsewhere"},
        // A file system of its own where /dev/shm is one (it mostly is); else the same case again.
        {"on another file system", shared.empty() ? m_root + "/elsewhere" : shared},
    };
    const std::string script = write("late.script", "wait 90\ntap noSuchButton\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home());
        fs::remove_all(c.folder + "/Documents");
        ASSERT_TRUE(RunCommand::run(options()).ok());
        fs::create_directories(c.folder);
        fs::copy(home() + "/Documents", c.folder + "/Documents", fs::copy_options::recursive);
        fs::remove_all(home() + "/Documents");
        fs::create_directory_symlink(c.folder + "/Documents", home() + "/Documents");
        const auto home = homeContents(this->home());
        const auto linked = homeContents(c.folder);
        m_clock.advance(3600.0);
        auto o = options();
        o.script = script;
        auto failed = RunCommand::run(o);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().message,
                  script + ":2: no target noSuchButton (not on screen yet; wait first, or check the name)");
        EXPECT_EQ(homeContents(this->home()), home);
        EXPECT_EQ(homeContents(c.folder), linked);
    }
    if (!shared.empty())
        fs::remove_all(shared);
}

// A file the run changed that was also written in place cannot be put back from a link to it:
// the failure says so rather than passing it over.
TEST_F(RunSafetyTest, aFileChangedInPlaceIsNamedWhenItCannotBePutBack) {
    fs::create_directories(home() + "/Documents");
    const std::string notes = write("run-home/Documents/notes.txt", "the user's notes");
    auto held = RunHome::open(home());
    ASSERT_TRUE(held.ok());
    ASSERT_TRUE(held->takeSnapshot().ok());
    ASSERT_TRUE(platform::noteChange(notes));
    std::ofstream(notes, std::ios::app) << ", and more";
    auto rolledBack = held->rollBack();
    ASSERT_FALSE(rolledBack.ok());
    EXPECT_EQ(rolledBack.error().message,
              "the home could not be put back as it was: " + notes + " was changed in place");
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
    const std::string jpeg = write("jpeg.script", "screenshot " + m_root + "/shot.JPEG\n");
    // A script's screenshot whose text, beside it, is a link to the stored day, or a folder.
    fs::create_symlink(day, m_root + "/day-link.txt");
    const std::string textIntoHome = write("text.script", "wait 1\nscreenshot " + m_root + "/day-link.png\n");
    const std::string textFolder = write("folder.script", "screenshot " + m_root + "/picture.png\n");
    const std::string textOverLog = write("log.script", "screenshot " + m_root + "/run.png\n");
    // Outputs that are stored files under another name.
    const std::string linkedDay = m_root + "/linked-day.wav";
    ASSERT_EQ(::link(day.c_str(), linkedDay.c_str()), 0);
    const std::string linkedSong = m_root + "/linked-song.wav";
    ASSERT_EQ(::link(song.c_str(), linkedSong.c_str()), 0);
    fs::create_directory(m_root + "/picture.txt");
    // Tiny inputs that would replay for ever, or name times and zones that do not exist.
    const std::string farFirst = write("far.csv", "t,x,y,z\n1e15,0,0,-1\n");
    std::string dailyText = "t,x,y,z\n";
    for (int day = 0; day <= 8; ++day)
        dailyText += std::to_string(day * 86400) + ",0,0,-1\n";
    const std::string daily = write("daily.csv", dailyText);
    // A 16-bit mono WAV of four samples whose header declares 2^31-1 samples a second.
    const char fastHeader[] = "RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\xff\xff\xff\x7f\xfe\xff\xff\xff"
                              "\x02\0\x10\0data\x08\0\0\0";
    const std::string wavText = std::string(fastHeader, sizeof fastHeader - 1) + std::string(8, '\0');
    const std::string fastWav = write("fast.wav", wavText);
    auto gpxAt = [&](const char* name, const char* time) {
        return write(name, std::string("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
                                       "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><trkseg>\n"
                                       "<trkpt lat=\"46.05\" lon=\"14.5\"><time>") +
                               time + "</time></trkpt>\n</trkseg></trk></gpx>\n");
    };
    const std::string feb31 = gpxAt("feb31.gpx", "2026-02-31T10:00:00Z");
    // What other programs write: a planned route, or a track with no points in it.
    const std::string route =
        write("route.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
                           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<rte>\n"
                           "<rtept lat=\"46.05\" lon=\"14.5\"></rtept>\n</rte></gpx>\n");
    const std::string noPoints =
        write("empty-track.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
                                 "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                                 "<trk><trkseg></trkseg></trk></gpx>\n");
    // Thirty samples a second, timed in milliseconds.
    std::string millisecondsText = "t,x,y,z\n";
    for (int i = 0; i < 300; ++i)
        millisecondsText += std::to_string(i * 1000 / 30) + ",0,0,-1\n";
    const std::string milliseconds = write("milliseconds.csv", millisecondsText);
    const std::string farOffset = gpxAt("offset.gpx", "2026-02-03T10:00:00+99:99");
    const std::string month13 = write("month13.script", "zone XYZ-1ABC,M13.5.0,M99.5.0/3\n");
    const std::string offset99 = write("offset99.script", "zone AAA+99\n");
    const std::string gap = write("gap.script", "zone Europe/Ljubljana\nclock 2027-03-28 02:30\n");
    const std::string lastDay = write("last.script", "clock 9999-12-31 23:59:59\nwait 30\n");
    const std::string lastTail = write("tail.script", "clock 9999-12-31 23:58:00\n");
    const std::string eastOfTheEnd =
        write("east.script", "zone UTC\nclock 9999-12-31 23:00\nwait 60\nzone Pacific/Kiritimati\n");
    const std::string pastTheEnd =
        "the clock would pass 9999-12-31 23:59:59, the last moment a day can be stored on";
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
         "--music " + loop + ": Too many levels of symbolic links"},
        {"music folder is a file", [&](auto& o) { o.music = song; },
         "--music " + song + " is a file; it takes the folder of the music library"},
        {"music folder missing", [&](auto& o) { o.music = m_root + "/none"; },
         "--music " + m_root + "/none: no such folder"},
        {"track a CSV, not XML", [&](auto& o) { o.gpx = farFirst; },
         farFirst + ":1: not an XML file; expected a GPX 1.1 <gpx> element"},
        {"track a sound, not XML", [&](auto& o) { o.gpx = fastWav; },
         fastWav + ":1: not an XML file; expected a GPX 1.1 <gpx> element"},
        {"screenshot named .jpg", [&](auto& o) { o.screenshot = m_root + "/shot.jpg"; },
         "cannot write a picture to " + m_root + "/shot.jpg: pictures are PNG files; name it .png"},
        {"script's screenshot named .JPEG", [&](auto& o) { o.script = jpeg; },
         jpeg + ":1: cannot write a picture to " + m_root +
             "/shot.JPEG: pictures are PNG files; name it .png"},
        {"log into the home", [&](auto& o) { o.log = h + "/run.log"; },
         "--log " + h + "/run.log is inside the home folder " + h +
             "; it would be overwritten or overwrite the run's own files"},
        {"log over the recording", [&](auto& o) { o.log = o.accel; },
         "--log " + accel + " is the input " + accel + "; it would be overwritten"},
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
        // Its text would overwrite it, were it not refused by its name.
        {"screenshot's text over the screenshot", [&](auto& o) { o.screenshot = m_root + "/out.txt"; },
         "cannot write a picture to " + m_root + "/out.txt: pictures are PNG files; name it .png"},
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
        {"speaker a hard link to the stored day", [&](auto& o) { o.speaker = linkedDay; },
         "--speaker " + linkedDay + " is " + day +
             " of the home folder under another name (a hard link); it would be overwritten"},
        {"speaker a hard link to a song",
         [&](auto& o) {
             o.music = m_root + "/music";
             o.speaker = linkedSong;
         },
         "--speaker " + linkedSong + " is " + song +
             " of the music folder under another name (a hard link); it would be overwritten"},
        {"screenshot's text a folder", [&](auto& o) { o.screenshot = m_root + "/picture.png"; },
         "cannot write the screenshot's text \"" + m_root + "/picture.txt\": it is a folder"},
        {"script's screenshot's text a folder", [&](auto& o) { o.script = textFolder; },
         textFolder + ":1: cannot write the screenshot's text \"" + m_root +
             "/picture.txt\": it is a folder"},
        {"script's screenshot's text into the home by a link", [&](auto& o) { o.script = textIntoHome; },
         textIntoHome + ":2: screenshot's text " + m_root + "/day-link.txt is inside the home folder " + h +
             "; it would be overwritten or overwrite the run's own files"},
        {"script's screenshot's text over the log",
         [&](auto& o) {
             o.script = textOverLog;
             o.log = m_root + "/run.txt";
         },
         "the script's screenshot's text " + m_root + "/run.txt is also --log " + m_root +
             "/run.txt; one would overwrite the other"},
        {"recording starting in 30 million years", [&](auto& o) { o.accel = farFirst; },
         farFirst + ":2: the first sample comes more than a day after the start"},
        {"recording longer than a week", [&](auto& o) { o.accel = daily; },
         daily + ":10: a time more than a week after the start; a recording lasts at most a week"},
        {"sound declaring 2^31-1 samples a second", [&](auto& o) { o.audioIn = fastWav; },
         "--audio-in " + fastWav + " is not a sound file we can read: the sound file \"" + fastWav +
             "\" declares 2147483647 samples a second; a recording of the sensor has at most 192000"},
        {"track that is a route", [&](auto& o) { o.gpx = route; },
         route +
             ":2: no track points (<trk><trkseg><trkpt> with a <time>); it holds a route (<rte>), which is "
             "no recorded track"},
        {"track without points", [&](auto& o) { o.gpx = noPoints; },
         noPoints + ":2: no track points (<trk><trkseg><trkpt> with a <time>)"},
        {"recording timed in milliseconds", [&](auto& o) { o.accel = milliseconds; },
         milliseconds +
             ": the samples are 33 s apart (0.0303 a second), where an accelerometer gives 1 to 1000 "
             "samples a second; t is in seconds, not milliseconds"},
        {"track on 31 February", [&](auto& o) { o.gpx = feb31; },
         feb31 + ":4: bad time \"2026-02-31T10:00:00Z\""},
        {"track 99 hours off UTC", [&](auto& o) { o.gpx = farOffset; },
         farOffset + ":4: bad time \"2026-02-03T10:00:00+99:99\""},
        {"zone rule with month 13", [&](auto& o) { o.script = month13; },
         month13 + ":1: zone: no such time zone \"XYZ-1ABC,M13.5.0,M99.5.0/3\""},
        {"zone 99 hours off UTC", [&](auto& o) { o.script = offset99; },
         offset99 + ":1: zone: no such time zone \"AAA+99\""},
        // Found while running, in the zone the script set; the home is put back.
        {"clock in the summer-time gap", [&](auto& o) { o.script = gap; },
         gap + ":2: clock: 2027-03-28 02:30 does not exist in this time zone (the clocks skip it)"},
        {"wait into the year 10000", [&](auto& o) { o.script = lastDay; },
         lastDay + ":2: wait 30: " + pastTheEnd},
        {"recording into the year 10000", [&](auto& o) { o.script = lastTail; },
         "the rest of the recording: " + pastTheEnd},
        {"zone east into the year 10000", [&](auto& o) { o.script = eastOfTheEnd; },
         eastOfTheEnd + ":4: zone Pacific/Kiritimati: " + pastTheEnd},
    };
    const auto before = homeContents(m_root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.change), c.message);
        EXPECT_EQ(homeContents(m_root), before);
    }

    // Before the change the run went through and changed the home.
    // A folder of the user's that bears the name of the run's copy of the home.
    fs::create_directories(h + "/" + RunHome::kSnapshotFolder);
    write("run-home/" + std::string(RunHome::kSnapshotFolder) + "/mine.txt", "the user's");
    const auto withFolder = homeContents(m_root);
    EXPECT_EQ(refusal([](auto&) {}),
              "the home folder " + h + " holds " + h + "/" + RunHome::kSnapshotFolder +
                  ", which no run made; a run keeps its copy of the home there: move it away");
    EXPECT_EQ(homeContents(m_root), withFolder);
}

// The log is the one file a run opens before it takes the home, so every input is read whole
// before it: a refused run leaves the log of the run before it as it was.
TEST_F(RunSafetyTest, aRefusedRunLeavesTheEarlierLog) {
    struct Case {
        const char* name;
        std::function<void(RunCommand::Options&)> change;
        std::string message;
    };
    const std::string noise = write("noise.wav", "RIFF, but no sound");
    const std::string script = write("fly.script", "wait 1\nfly away\n");
    const Case cases[] = {
        {"heart signal that is no sound", [&](auto& o) { o.audioIn = noise; },
         "--audio-in " + noise + " is not a sound file we can read: "},
        {"script with an unknown command", [&](auto& o) { o.script = script; },
         script + ":2: unknown command fly"},
        {"recording that is missing", [&](auto& o) { o.accel = m_root + "/none.csv"; },
         "--accel " + m_root + "/none.csv: no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = write("run.log", "the earlier run's log\n");
        const std::string refused = refusal([&](auto& o) {
            o.log = log;
            c.change(o);
        });
        EXPECT_TRUE(refused.starts_with(c.message)) << refused;
        EXPECT_EQ(wholeFile(log), "the earlier run's log\n");
        EXPECT_FALSE(fs::exists(home()));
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
    EXPECT_TRUE(fs::exists(m_root + "/first.txt"));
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
    const std::string before = wholeFile(accel);
    struct Case {
        const char* name;
        std::function<void(RunCommand::Options&)> change;
        std::string fragment;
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
        // The script would write its own text over itself.
        {"script's screenshot's text over the script",
         [&](auto& o) { o.script = write("self.txt", "wait 1\nscreenshot " + m_root + "/self.png\n"); },
         "self.txt:2: screenshot's text " + m_root + "/self.txt is the input"},
        {"script's screenshot's text over the recording",
         [&](auto& o) {
             o.accel = write("walk.txt", before);
             o.script = write("walk.script", "screenshot " + m_root + "/walk.png\n");
         },
         "walk.script:1: screenshot's text"},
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
    EXPECT_EQ(wholeFile(accel), before);
    EXPECT_EQ(wholeFile(script), "wait 1\n");
}

TEST_F(RunSafetyTest, unusableHomeIsRefusedAtOnce) {
    const std::string file = write("a-file", "not a folder");
    auto o = options();
    o.home = file;
    auto totals = RunCommand::run(o);
    ASSERT_FALSE(totals.ok());
    EXPECT_EQ(totals.error().message, "the home folder " + file + " is not a folder");
    EXPECT_EQ(wholeFile(file), "not a folder");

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
        {"Library/Outbox/1.eml.tmp-Ab3dE9", false},
        {"Library/Crash Notices/notice.tmp-Ab3dE9", false},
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
// from the sensors' own time, wherever the clock was set. A date set back or forward ends the
// day in progress, and the walk goes on under the new date.
TEST_F(RunSafetyTest, settingTheClockBackKeepsCountingTimeAndCalories) {
    const struct {
        const char* clock;
        size_t days;
        const char* walked;
    } cases[] = {{"2012-03-04 10:00", 2, "2012-03-04"},
                 {"2012-03-05 09:00", 1, "2012-03-05"},
                 {"2012-03-06 10:00", 2, "2012-03-06"}};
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
        EXPECT_EQ(totals->days.back().date, std::string(c.clock).substr(0, 10));
        EXPECT_NEAR(seconds, 120, 6);
        const auto walked = std::find_if(totals->days.begin(), totals->days.end(),
                                         [&c](const auto& day) { return day.date == c.walked; });
        ASSERT_NE(walked, totals->days.end());
        EXPECT_GT(walked->activeSeconds, 100u);
        EXPECT_GT(walked->calories, 5.0f);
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
        EXPECT_EQ(Day::loadDay(CalendarDate::of(platform::Calendar::parseDay(day.date).value()))->getSteps(),
                  day.steps);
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

// Ctrl-C ends the run as the phone's termination does: settings and day saved, report given. So it
// does while the script file is still being read: only a wait on standard input ends unsaved.
TEST_F(RunSafetyTest, aStopRequestEndsTheRunAsQuittingDoes) {
    const std::optional<std::string> scripts[] = {std::nullopt, write("walk.script", "wait 30\n")};
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.value_or("no script"));
        fs::remove_all(home());
        RunCommand::requestStop();
        auto o = options();
        o.script = script;
        auto totals = RunCommand::run(o);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        EXPECT_TRUE(totals->interrupted);
        EXPECT_LT(totals->walkSteps + totals->jogSteps + totals->runSteps, expectedSteps / 2);
        EXPECT_TRUE(fs::exists(home() + "/Documents/Zirezudiz-Settings.plist"));
        EXPECT_EQ(RunCommand::report(*totals).rfind("Interrupted:", 0), 0u);
    }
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

// An output given as a link is written through it, as a shell's redirection does: the link stays
// and the file it leads to is the new one.
TEST_F(RunSafetyTest, outputsAreWrittenThroughLinks) {
    fs::create_directories(m_root + "/out");
    struct Case {
        const char* name;
        std::string link;
        std::string file; // where the link leads
        std::function<void(RunCommand::Options&)> use;
    };
    const Case cases[] = {
        {"speaker", m_root + "/sound.wav", m_root + "/out/sound.wav",
         [&](auto& o) { o.speaker = m_root + "/sound.wav"; }},
        {"screenshot", m_root + "/shot.png", m_root + "/out/shot.png",
         [&](auto& o) { o.screenshot = m_root + "/shot.png"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(fs::path(c.file).lexically_relative(m_root).string(), "an earlier one");
        fs::create_symlink("out/" + fs::path(c.file).filename().string(), c.link);
        fs::remove_all(home());
        auto o = options();
        c.use(o);
        auto totals = RunCommand::run(o);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_NE(wholeFile(c.file), "an earlier one");
        EXPECT_GT(fs::file_size(c.file), 100u);
    }
}

// The scripts the README tells people to run stay scripts the run accepts.
TEST(SampleScriptsTest, everySampleScriptPassesTheCheck) {
    platform::Window window;
    std::ostringstream output;
    // The ad SDKs' commands, which the run knows.
    ADNDeviceCommands::install();
    AdvertDeviceCommands::install();
    RMDeviceCommands::install();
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
