// The built programs run as a user runs them: from any folder, as child processes.

#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/PropertyList.h"
#include "tests/engine/run/FileFlags.h"
#include "tests/engine/run/HomeContents.h"
#include "tests/engine/run/ProgramRun.h"
#include "tests/model/Python.h"
#include "tests/platform/foundation/TemporaryHome.h"
#include "tests/platform/foundation/WholeFile.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <linux/fs.h>
#include <map>
#include <optional>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string kTools = ZZ_BINARY_DIR "/platform/device/tools/";

size_t occurrences(const std::string& text, const std::string& fragment) {
    size_t count = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++count;
    return count;
}

// A small tmpfs of its own at `path` while it lives; `why` says why there is none (mounting one
// needs the right to).
struct SmallFileSystem {
    SmallFileSystem(const std::string& path, const char* options) : path(path) {
        fs::create_directory(path);
        if (::mount("zz-small", path.c_str(), "tmpfs", 0, options) != 0)
            why = std::string("a small file system of its own needs the right to mount one: ") +
                  std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (why.empty())
            ::umount2(path.c_str(), MNT_DETACH);
    }
    std::string path;
    std::string why;
};

// How many of a run's warnings say a disk is full.
size_t fullDiskWarnings(const std::string& err) {
    size_t warned = 0;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        warned +=
            line.rfind("warning: ", 0) == 0 && line.find("No space left on device") != std::string::npos;
    return warned;
}

// Writes `file` until its file system has no room left.
void fillUp(const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

class RunProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = makeTemporaryFolder("zz-program");
        ASSERT_FALSE(m_root.empty());
        platform::AccelGenerator generator(11);
        generator.add({platform::AccelGenerator::Kind::walk, 110.0, 60.0});
        m_accel = m_root + "/walk.csv";
        ASSERT_TRUE(generator.recording().write(m_accel).ok());
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Starts the program in `folder` with its standard input from `input` (a file, or empty).
    // `user`, when given, is the user the program runs as.
    Child start(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& input = "/dev/null", std::optional<uid_t> user = std::nullopt) {
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const std::string out = m_root + "/out.txt";
        const std::string err = m_root + "/err.txt";
        return Child::start([&] {
            // The program must not rely on the folder it is started in.
            if (::chdir(m_root.c_str()) != 0)
                ::_exit(126);
            const int in = ::open(input.c_str(), O_RDONLY);
            ::dup2(in, 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0))
                ::_exit(125);
            execute(all);
        });
    }
    Outcome finish(Child& child) { return collect(child.wait()); }
    // The outcome of a child that ended with `status` (as waitpid gives it).
    Outcome collect(int status) const {
        Outcome outcome;
        outcome.status = exitStatus(status);
        outcome.out = wholeFile(m_root + "/out.txt");
        outcome.err = wholeFile(m_root + "/err.txt");
        return outcome;
    }
    Outcome run(const std::string& program, const std::vector<std::string>& arguments,
                std::optional<uid_t> user = std::nullopt) {
        Child child = start(program, arguments, "/dev/null", user);
        return finish(child);
    }
    // A script that pins the run's date, then goes on with `commands`.
    std::string pinnedScript(const std::string& name, const std::string& commands = "") const {
        const std::string path = m_root + "/" + name;
        std::ofstream(path) << kPinnedClock << commands;
        return path;
    }

    std::string m_root;
    std::string m_accel;
};

TEST_F(RunProgramTest, runsFromAnyFolderAndReportsTheSavedDay) {
    const std::string home = m_root + "/home";
    auto outcome = run(kProgram, {"--home", home, "--accel", m_accel});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Steps:       "), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("Steps:       0\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("Day file:    " + home + "/Documents/"), std::string::npos);
    // No build or log chatter before the report.
    EXPECT_EQ(outcome.out.rfind("Day:", 0), 0u) << outcome.out;
}

// 0 a run that went through, 1 bad input or a failure, 2 a usage error; every error once.
TEST_F(RunProgramTest, exitStatusesAndMessagesAreTheDocumentedOnes) {
    const std::string file = m_root + "/a-file";
    std::ofstream(file) << "x";
    const std::string bad = m_root + "/bad.csv";
    std::ofstream(bad) << "t,x,y,z\n0,0,0,1\n0.1,0,zero,1\n";
    const std::string script = m_root + "/bad.script";
    std::ofstream(script) << "wait 1\nwait inf\n";
    const std::string far = m_root + "/far.csv";
    std::ofstream(far) << "t,x,y,z\n1e15,0,0,-1\n";
    const std::string gap = m_root + "/gap.script";
    std::ofstream(gap) << "zone Europe/Ljubljana\nclock 2027-03-28 02:30\n";
    // A home with a stored day, which no bad input may change.
    const std::string stored = m_root + "/stored";
    ASSERT_EQ(run(kProgram, {"--home", stored, "--accel", m_accel}).status, 0);
    const auto storedBefore = homeContents(stored);
    // A 16-bit mono WAV of a few samples declaring `rate` samples a second.
    const auto waveDeclaring = [&](uint32_t rate) {
        std::string bytes = "RIFF";
        const auto put = [&bytes](uint32_t value, int size) {
            for (int i = 0; i < size; ++i)
                bytes += char((value >> (8 * i)) & 0xFF);
        };
        put(4 + 8 + 16 + 8 + 8, 4);
        bytes += "WAVEfmt ";
        // fmt: its size, PCM, mono, the rate, bytes a second, bytes a frame, bits a sample.
        const std::pair<uint32_t, int> format[] = {{16, 4},       {1, 2}, {1, 2}, {rate, 4},
                                                   {rate * 2, 4}, {2, 2}, {16, 2}};
        for (const auto& [value, size] : format)
            put(value, size);
        bytes += "data";
        put(8, 4);
        bytes += std::string(8, '\x10');
        const std::string path = m_root + "/heart-" + std::to_string(rate) + ".wav";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    const std::string silentRate = waveDeclaring(0);
    const std::string hugeRate = waveDeclaring(UINT32_MAX);
    const std::string markInside = m_root + "/mark.script";
    std::ofstream(markInside) << "wait 1\n\xEF\xBB\xBFwait 1\n";
    const std::string notUtf8 = m_root + "/bytes.script";
    std::ofstream(notUtf8) << "tap \xff\xfe\n";
    const std::string controls = m_root + "/a\x1b[2J.csv";
    const std::string tiny = m_root + "/tiny.csv";
    std::ofstream(tiny) << "t,x,y,z\n0,0,0,1\n0.1,0,1e-400,1\n";
    fs::create_directory(m_root + "/shot.txt");
    const std::string loop = m_root + "/loop1";
    fs::create_symlink(m_root + "/loop2", loop);
    fs::create_symlink(loop, m_root + "/loop2");
    // Rows starting with it run with neither HOME nor XDG_DATA_HOME.
    const std::string kEnv = "/usr/bin/env";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string message; // on standard error, once
    };
    const Case cases[] = {
        {"help", {"--help"}, 0, ""},
        {"version", {"--version"}, 0, ""},
        {"no recording", {"--home", m_root + "/h"}, 2, "zirezudiz: error: --accel FILE is required"},
        {"unknown option", {"--accel", m_accel, "--fast"}, 2, "zirezudiz: error: unknown option \"--fast\""},
        {"option without its value",
         {"--accel", m_accel, "--gpx"},
         2,
         "zirezudiz: error: --gpx needs a value after it\n"},
        {"value joined by =",
         {"--accel=" + m_accel},
         2,
         "zirezudiz: error: unknown option \"--accel=" + m_accel +
             "\" (give the value after a space: --accel " + m_accel + ")\n"},
        {"option given twice",
         {"--accel", m_accel, "--home", m_root + "/h", "--accel", m_accel},
         2,
         "zirezudiz: error: --accel is given twice; a run takes one\n"},
        {"stray word",
         {"--accel", m_accel, "walk"},
         2,
         "zirezudiz: error: unexpected word \"walk\"; every value follows its option\n"},
        {"bad recording", {"--home", m_root + "/h", "--accel", bad}, 1, bad + ":3:"},
        {"missing recording",
         {"--home", m_root + "/h", "--accel", m_root + "/none.csv"},
         1,
         m_root + "/none.csv"},
        {"home is a file",
         {"--home", file, "--accel", m_accel},
         1,
         "the home folder " + file + " is not a folder"},
        {"empty home", {"--home", "", "--accel", m_accel}, 1, "--home names no folder"},
        {"bad script",
         {"--home", m_root + "/h", "--accel", m_accel, "--script", script},
         1,
         script + ":2: wait needs seconds"},
        {"recording starting in 30 million years",
         {"--home", m_root + "/h", "--accel", far},
         1,
         far + ":2: the first sample comes more than a day after the start"},
        // Found while running: the home the run made goes again.
        {"clock in the summer-time gap",
         {"--home", m_root + "/h", "--accel", m_accel, "--script", gap},
         1,
         gap + ":2: clock: 2027-03-28 02:30 does not exist in this time zone (the clocks skip it)"},
        {"audio in a folder",
         {"--home", m_root + "/h", "--accel", m_accel, "--audio-in", m_root},
         1,
         "--audio-in " + m_root + " is a folder; it takes a WAV file"},
        // Found only when written, at the end: the home the run made goes again.
        {"screenshot not written",
         {"--home", m_root + "/h", "--accel", m_accel, "--screenshot", "/proc/zz-none.png"},
         1,
         "/proc/zz-none.png"},
        {"audio in not a sound",
         {"--home", m_root + "/h", "--accel", m_accel, "--audio-in", m_accel},
         1,
         "--audio-in " + m_accel + " is not a sound file we can read: the sound file \"" + m_accel + "\""},
        {"audio in at 0 samples a second",
         {"--home", stored, "--accel", m_accel, "--audio-in", silentRate},
         1,
         "zirezudiz: error: --audio-in " + silentRate +
             " is not a sound file we can read: the sound file \"" + silentRate +
             "\" declares 0 samples a second; a sound has from 1 to 2147483647\n"},
        {"audio in at 2^32-1 samples a second",
         {"--home", stored, "--accel", m_accel, "--audio-in", hugeRate},
         1,
         "the sound file \"" + hugeRate + "\" declares 4294967295 samples a second"},
        {"byte-order mark inside a script",
         {"--home", stored, "--accel", m_accel, "--script", markInside},
         1,
         "zirezudiz: error: " + markInside + ":2: unknown command \\xef\\xbb\\xbfwait\n"},
        // Found while running: the home is put back.
        {"script bytes not UTF-8",
         {"--home", stored, "--accel", m_accel, "--script", notUtf8},
         1,
         "zirezudiz: error: " + notUtf8 +
             ":1: no target \\xff\\xfe (not on screen yet; wait first, or check the name)\n"},
        {"terminal controls in a file name",
         {"--home", stored, "--accel", controls},
         1,
         m_root + "/a\\x1b[2J.csv"},
        {"a number too small for a double",
         {"--home", stored, "--accel", tiny},
         1,
         "zirezudiz: error: " + tiny +
             ":3: the number 1e-400 is out of range (too close to zero); expected four "
             "numbers t,x,y,z\n"},
        {"screenshot's text a folder",
         {"--home", stored, "--accel", m_accel, "--screenshot", m_root + "/shot.png"},
         1,
         "zirezudiz: error: cannot write the screenshot's text \"" + m_root +
             "/shot.txt\": it is a folder\n"},
        {"home a loop of links",
         {"--home", loop, "--accel", m_accel},
         1,
         "zirezudiz: error: the home folder " + loop + " is a loop of symbolic links\n"},
        {"no HOME",
         {kEnv, "-u", "XDG_DATA_HOME", "HOME=", kProgram, "--accel", m_accel},
         1,
         "zirezudiz: error: no home folder: neither XDG_DATA_HOME nor HOME names a folder from the root (/); "
         "give "
         "one with --home DIR\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = c.arguments[0] == kEnv
                           ? run(kEnv, std::vector<std::string>(c.arguments.begin() + 1, c.arguments.end()))
                           : run(kProgram, c.arguments);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_EQ(homeContents(stored), storedBefore);
        EXPECT_FALSE(fs::exists(m_root + "/zirezudiz"));
        // Nothing from outside reaches the terminal raw.
        EXPECT_EQ(outcome.err.find_first_of("\x1b\x07\xff"), std::string::npos) << outcome.err;
        if (c.status == 0) {
            EXPECT_EQ(outcome.out.rfind(c.arguments[0] == "--help" ? "usage: zirezudiz" : "zirezudiz 1.0", 0),
                      0u);
            continue;
        }
        EXPECT_EQ(occurrences(outcome.err, c.message), 1u) << outcome.err;
        EXPECT_FALSE(fs::exists(m_root + "/h"));
        if (c.status == 2) {
            EXPECT_NE(outcome.err.find("usage: zirezudiz"), std::string::npos);
        }
    }
}

// The local date a day before the given one, yyyy-MM-dd.
std::string dayBefore(const std::string& day) {
    std::tm parts{};
    ::strptime(day.c_str(), "%Y-%m-%d", &parts);
    parts.tm_mday -= 1;
    parts.tm_hour = 12;
    parts.tm_isdst = -1;
    std::mktime(&parts);
    char before[16];
    std::strftime(before, sizeof before, "%Y-%m-%d", &parts);
    return before;
}

// A home a run cannot keep a copy of is refused before anything is written, and a run whose day
// cannot be stored fails and puts the home back: exit status 1, the reason on standard error once,
// the home byte for byte as it was.
TEST_F(RunProgramTest, homesARunCannotUseOrStoreInAreLeftAsTheyWere) {
    // The superuser reads every folder: the unreadable one is tried as another user.
    constexpr uid_t kNobody = 65534;
    const bool superuser = ::geteuid() == 0;
    // That user must reach the home, the recording and the script, and the temporary folder may be
    // one only its owner may enter (a per-user TMPDIR): the superuser's cases lie in the build
    // folder, which that user reaches wherever it can run the program.
    struct Folder {
        std::string path;
        bool own = false;
        ~Folder() {
            std::error_code ignored;
            if (own)
                fs::remove_all(path, ignored);
        }
    };
    std::string pattern = ZZ_BINARY_DIR "/zz-program-XXXXXX";
    if (superuser) {
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern << ": " << std::strerror(errno);
    }
    const Folder folder{superuser ? pattern : m_root, superuser};
    const std::string accel = folder.path + "/walk.csv";
    if (folder.own)
        fs::copy_file(m_accel, accel);
    const auto script = [&](const std::string& name, const std::string& commands) {
        const std::string path = folder.path + "/" + name;
        std::ofstream(path) << kPinnedClock << commands;
        return path;
    };
    const std::string base = folder.path + "/base";
    ASSERT_EQ(
        run(kProgram, {"--home", base, "--accel", accel, "--script", script("pinned.script", "")}).status, 0);
    const std::string home = folder.path + "/home";
    struct Case {
        const char* name;
        std::function<void()> shape;
        // In the home, made unreadable for the run; it runs as another user then.
        std::string unreadable;
        std::string message;
        std::string script;
    };
    const std::string days = home + "/Documents/";
    const std::string yesterday = dayBefore(kPinnedDay);
    // A pulse given in History to yesterday's lap, over a file that cannot be replaced.
    const std::string editScript = "tab History\nwait 1\nbar left\ncell moreTable 1 0\ncell dayTable 5 0\n"
                                   "cell lapTable 5 0\nwait 1\ntap heartrateButton\nwait 1\n"
                                   "type heartrateField 149\nback\nbar left\nback\nwait 1\n";
    bool immutable = false;
    const Case cases[] = {
        {"Documents a regular file",
         [&] {
             fs::remove_all(home + "/Documents");
             std::ofstream(home + "/Documents") << "not a folder";
         },
         "", "could not be stored: Could not create a temporary file for " + home + "/Documents/", ""},
        {"an edit in History whose day file cannot be replaced",
         [&] {
             ASSERT_EQ(run(ZZ_BINARY_DIR "/screens/history/zirezudiz-daygen",
                           {"--home", home, "--days", "1", "--today", kPinnedDay})
                           .status,
                       0);
             immutable = setImmutable(days + yesterday + ".day-archive", true);
         },
         "",
         "the day " + yesterday + " could not be stored: Could not replace " + days + yesterday +
             ".day-archive: Operation not permitted",
         editScript},
        {"a folder the run cannot read",
         [&] {
             fs::create_directories(home + "/Library/Private");
             std::ofstream(home + "/Library/Private/secret.txt") << "the user's";
         },
         "Library/Private",
         "zirezudiz: error: cannot read the folder " + home +
             "/Library/Private: Permission denied; a failed run could not put the home back, so this one "
             "does not start\n",
         ""},
        {"the day's file the run cannot read", [] {}, "Documents/" + kPinnedDayFile,
         "zirezudiz: error: Could not open " + days + kPinnedDayFile + ": Permission denied", ""},
        {"a settings file the run cannot read", [] {}, "Documents/Zirezudiz-Settings.plist",
         "zirezudiz: error: Could not open " + days + "Zirezudiz-Settings.plist: Permission denied", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        fs::copy(base, home, fs::copy_options::recursive);
        immutable = false;
        c.shape();
        std::optional<uid_t> user;
        const std::string unreadable = c.unreadable.empty() ? "" : home + "/" + c.unreadable;
        if (!unreadable.empty()) {
            ASSERT_TRUE(fs::exists(unreadable)) << unreadable;
        }
        if (!unreadable.empty() && superuser) {
            user = kNobody;
            fs::permissions(folder.path, fs::perms::owner_all | fs::perms::others_exec);
            fs::permissions(accel, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
            for (const auto& entry : fs::recursive_directory_iterator(home))
                ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(::lchown(home.c_str(), kNobody, kNobody), 0);
            // The build may lie in a folder only its owner may enter (the last cases, so the
            // others have run).
            if (run(kProgram, {"--version"}).status == 0 && run(kProgram, {"--version"}, user).status != 0)
                GTEST_SKIP() << "another user cannot run " << kProgram;
        }
        if (!c.script.empty() && !immutable) {
            // Making a file immutable takes the superuser on a file system that has the flag.
            std::cout << "not tried (a file cannot be made immutable here): " << c.name << "\n";
            continue;
        }
        const fs::perms kept = unreadable.empty() ? fs::perms::none : fs::status(unreadable).permissions();
        if (!unreadable.empty())
            fs::permissions(unreadable, fs::perms::none);
        const auto before = homeContents(home);
        auto outcome = run(
            kProgram, {"--home", home, "--accel", accel, "--script", script("case.script", c.script)}, user);
        if (!unreadable.empty())
            fs::permissions(unreadable, kept);
        const auto after = homeContents(home);
        if (immutable)
            setImmutable(days + yesterday + ".day-archive", false);
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_EQ(occurrences(outcome.err, c.message), 1u) << outcome.err;
        EXPECT_EQ(after, before);
        if (!unreadable.empty()) {
            EXPECT_EQ(outcome.err.find("damaged"), std::string::npos) << outcome.err;
        }
    }
}

// On a file system with no room left the day cannot be stored, and with no inodes left the
// snapshot cannot be taken: either way the run fails with the reason and the home stays whole. The
// reason is said once however often the run saves, and no later save is promised in a run that
// fails.
TEST_F(RunProgramTest, aHomeOnAFullFileSystemIsLeftAsItWas) {
    const std::string small = m_root + "/small";
    const SmallFileSystem mounted(small, "size=1m,nr_inodes=200");
    if (!mounted.why.empty())
        GTEST_SKIP() << mounted.why;
    const std::string home = small + "/home";
    ASSERT_EQ(run(kProgram, {"--home", home, "--accel", m_accel}).status, 0);
    const std::string filler = small + "/filler";
    struct Case {
        const char* name;
        std::function<void()> fill;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        // The journal that undoes a failed run needs room of its own before anything changes.
        {"no room for the journal",
         [&] { fillUp(filler); },
         {"zirezudiz: error: cannot keep a copy of " + home,
          ": No space left on device; a failed run could not put "
          "the home back, so this one does not start\n"}},
        {"no inodes for the snapshot",
         [&] {
             fs::create_directory(filler);
             for (int i = 0; std::ofstream(filler + "/" + std::to_string(i)).good(); ++i) {
             }
         },
         {"zirezudiz: error: cannot keep a copy of " + home,
          ": No space left on device; a failed run could not put "
          "the home back, so this one does not start\n"}},
        // Room for the run's copy of the home and its journal, not for its day.
        {"no room for the day",
         [&] {
             fillUp(filler);
             fs::resize_file(filler, fs::file_size(filler) - 8192);
         },
         {"zirezudiz: error: the day ", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(filler);
        c.fill();
        const auto before = homeContents(home);
        auto outcome = run(kProgram, {"--home", home, "--accel", m_accel});
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        // The reason once, as the run's error; the saves that failed before it are logged too.
        EXPECT_EQ(occurrences(outcome.err, c.messages[0]), 1u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.messages[0] + c.messages[1]), std::string::npos) << outcome.err;
        std::istringstream lines(outcome.err);
        std::string last;
        for (std::string line; std::getline(lines, line);)
            last = line;
        EXPECT_LE(fullDiskWarnings(outcome.err), 1u) << outcome.err;
        EXPECT_NE(last.find("No space left on device"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("tries again"), std::string::npos) << outcome.err;
        EXPECT_EQ(homeContents(home), before);
    }
}

// A full disk is said once in a run, also when an export meets it after the day's save did: the
// export's own line then goes with the diagnostics.
TEST_F(RunProgramTest, anExportOnAFullDiskSaysTheFullDiskOnce) {
    const std::string small = m_root + "/small";
    const SmallFileSystem mounted(small, "size=1m");
    if (!mounted.why.empty())
        GTEST_SKIP() << mounted.why;
    const std::string home = small + "/home";
    ASSERT_EQ(
        run(kProgram, {"--home", home, "--accel", m_accel, "--script", pinnedScript("day.script")}).status,
        0);
    const std::string filler = small + "/filler";
    fillUp(filler);
    fs::resize_file(filler, fs::file_size(filler) - 8192);
    const std::string log = m_root + "/run.log";
    const std::string script =
        pinnedScript("export.script", "tab More\nwait 1\ncell moreTable 0 0\nwait 1\ncell exportTable 2 1\n"
                                      "wait 1\nbar right\nwait 1\nsheet 0\nwait 1\n");
    const auto outcome =
        run(kProgram, {"--home", home, "--accel", m_accel, "--log", log, "--script", script});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const std::string logged = wholeFile(log);
    EXPECT_NE(logged.find("Export: the day archive could not be written: "), std::string::npos) << logged;
    EXPECT_EQ(fullDiskWarnings(outcome.err), 1u) << outcome.err;
}

TEST_F(RunProgramTest, aSecondRunOnAHomeInUseIsRefused) {
    const std::string home = m_root + "/home";
    fs::create_directories(home);
    const int lock = ::open((home + "/.zirezudiz.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    auto outcome = run(kProgram, {"--home", home, "--accel", m_accel});
    ::close(lock);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("the home folder " + home + " is in use by another run"), std::string::npos);
    EXPECT_FALSE(fs::exists(home + "/Documents"));
}

// Ctrl-C in a real-time run: the day and settings are saved and the report printed. A closed
// terminal and the user signals end it the same way.
TEST_F(RunProgramTest, terminationInARealTimeRunSavesAndReports) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) {
        SCOPED_TRACE(signal);
        const std::string home = m_root + "/home-" + std::to_string(signal);
        const std::string script = m_root + "/long.script";
        std::ofstream(script) << "wait 3600\n";
        Child child =
            start(kProgram, {"--home", home, "--accel", m_accel, "--real-time", "--script", script});
        // The lock file appears once the run holds its home, after the signals are taken over.
        ASSERT_TRUE(whileRunning(child, [&] { return fs::exists(home + "/.zirezudiz.lock"); }))
            << "the run ended before it was signalled: " << wholeFile(m_root + "/err.txt");
        child.signal(signal);
        auto outcome = finish(child);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out.rfind("Interrupted:", 0), 0u) << outcome.out;
        EXPECT_NE(outcome.out.find("Steps:"), std::string::npos);
        EXPECT_TRUE(fs::exists(home + "/Documents/Zirezudiz-Settings.plist"));
    }
}

// A signal in the process's last moments, once the report is printed (the program raises it there
// when asked), leaves the run's own exit status: a late Ctrl-C ended a reported run by the signal.
TEST_F(RunProgramTest, aSignalAfterTheReportLeavesTheRunsExitStatus) {
    const struct {
        const char* name;
        std::vector<int> signals;
        std::vector<std::string> arguments; // after the program, with {home} for the home
        int status;
        const char* said; // on standard output for 0, else on standard error
    } rows[] = {
        {"a run that went through",
         {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2},
         {"--home", "{home}", "--accel", m_accel},
         0,
         "\nDetector:"},
        {"a failed run",
         {SIGINT},
         {"--home", "{home}", "--accel", m_root + "/no-such.csv"},
         1,
         "zirezudiz: error: "},
        {"a usage error", {SIGINT}, {"--no-such-option"}, 2, "zirezudiz: error: "},
    };
    Children children(m_root);
    for (const auto& row : rows) {
        for (int signal : row.signals) {
            SCOPED_TRACE(std::string(row.name) + ", signal " + std::to_string(signal));
            const std::string home = m_root + "/home-" + std::to_string(signal);
            std::vector<std::string> arguments{kProgram};
            for (const auto& argument : row.arguments)
                arguments.push_back(argument == "{home}" ? home : argument);
            const Outcome outcome =
                children.run(arguments, {{"ZIREZUDIZ_TEST_SIGNAL_AT_EXIT", std::to_string(signal)}});
            EXPECT_EQ(outcome.status, row.status) << outcome.out << outcome.err;
            EXPECT_NE((row.status == 0 ? outcome.out : outcome.err).find(row.said), std::string::npos)
                << outcome.out << outcome.err;
            if (row.status == 0) {
                EXPECT_EQ(outcome.err, "");
            }
        }
    }
}

// A script read from a terminal or pipe that stays open: Ctrl-C ends the wait, and nothing is
// written.
TEST_F(RunProgramTest, aSignalEndsTheWaitForAScriptOnStandardInput) {
    const std::string fifo = m_root + "/stdin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Held open for writing, as a terminal is, with nothing ever written.
        const int writer = ::open(fifo.c_str(), O_RDWR);
        ASSERT_GE(writer, 0);
        const std::string home = m_root + "/home";
        Child child = start(kProgram, {"--home", home, "--accel", m_accel, "--script", "-"}, fifo);
        // The signals are taken over once the watcher thread runs beside the main one.
        const std::string tasks = "/proc/" + std::to_string(child.id()) + "/task";
        std::error_code error;
        auto threads = [&] {
            return std::distance(fs::directory_iterator(tasks, error), fs::directory_iterator());
        };
        ASSERT_TRUE(whileRunning(child, [&] { return threads() >= 2; })) << wholeFile(m_root + "/err.txt");
        child.signal(signal);
        auto outcome = finish(child);
        ::close(writer);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err,
                  "zirezudiz: error: stopped while reading standard input; nothing was written\n");
        EXPECT_FALSE(fs::exists(home));
    }
}

// The report's line that starts with `field`, without its line end.
std::string reportLine(const std::string& report, const std::string& field) {
    const size_t at = report.find("\n" + field);
    if (at == std::string::npos)
        return {};
    return report.substr(at + 1, report.find('\n', at + 1) - at - 1);
}

std::string settingsFile(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
           "</dict></plist>\n";
}

// A copy of a day file whose laps list names its first lap `times` times.
void repeatFirstLap(const std::string& from, const std::string& to, size_t times) {
    auto bytes = platform::readFile(from);
    ASSERT_TRUE(bytes);
    auto archive = platform::parsePropertyList(*bytes);
    ASSERT_TRUE(archive);
    platform::Array& objects = archive->asDictionary()["$objects"].asArray();
    const uint64_t root = archive->find("$top")->find("root")->asUid().value;
    const uint64_t laps = objects[root].find("laps")->asUid().value;
    platform::Array& items = objects[laps].asDictionary()["NS.objects"].asArray();
    ASSERT_FALSE(items.empty());
    items = platform::Array(times, items.front());
    auto written = platform::serializePropertyList(*archive, platform::PropertyListFormat::Binary);
    ASSERT_TRUE(written);
    ASSERT_TRUE(platform::writeFileAtomically(to, *written));
}

// Damaged files in the home folder hung the run past SIGTERM (a pipe as today's day, the settings a
// link to /dev/zero), filled the memory (a 3 GB settings file, a day naming one lap 200,000 times)
// or changed what it stored (negative strides, body values that kept the day from being stored,
// idle time-outs that stopped counting at once, a run counter that overflowed). Each is now set
// aside or replaced by its default, and the run stores and reports what a sound home gives.
TEST_F(RunProgramTest, damagedHomeFilesNeitherHoldUpNorChangeTheRun) {
    const std::string clean = m_root + "/clean";
    const std::string pinned = pinnedScript("pinned.script");
    const Outcome sound = run(kProgram, {"--home", clean, "--accel", m_accel, "--script", pinned});
    ASSERT_EQ(sound.status, 0) << sound.err;
    const std::string steps = reportLine(sound.out, "Steps:");
    const std::string distance = reportLine(sound.out, "Distance:");
    const std::string dayFile = reportLine(sound.out, "Day file:");
    ASSERT_FALSE(steps.empty());
    ASSERT_NE(dayFile.find(clean + "/Documents/"), std::string::npos) << sound.out;
    const std::string today = fs::path(dayFile.substr(dayFile.find('/'))).filename().string();
    const uint64_t soundSteps = std::stoull(steps.substr(steps.find_last_of(' ') + 1));

    const std::string strides = "<key>walkStride</key><real>%</real><key>jogStride</key><real>%</real>"
                                "<key>runStride</key><real>%</real>";
    auto withValue = [](std::string text, const std::string& value) {
        for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + value.size()))
            text.replace(at, 1, value);
        return text;
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& documents)> damage;
        uint64_t timesTheSoundSteps; // what the report gives: the stored day's and this run's
    };
    const std::string settings = "/Zirezudiz-Settings.plist";
    const Case cases[] = {
        {"today's day is a pipe",
         [&](const std::string& d) { ASSERT_EQ(::mkfifo((d + "/" + today).c_str(), 0600), 0); }, 1},
        {"settings are a link to /dev/zero",
         [&](const std::string& d) { fs::create_symlink("/dev/zero", d + settings); }, 1},
        {"settings are a 3 GB sparse file",
         [&](const std::string& d) {
             const int fd = ::open((d + settings).c_str(), O_WRONLY | O_CREAT, 0600);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::ftruncate(fd, off_t(3) << 30), 0);
             ::close(fd);
         },
         1},
        {"strides of -0.7 m",
         [&](const std::string& d) {
             std::ofstream(d + settings) << settingsFile(withValue(strides, "-0.7"));
         },
         1},
        {"strides of 1e30 m",
         [&](const std::string& d) {
             std::ofstream(d + settings) << settingsFile(withValue(strides, "1e30"));
         },
         1},
        {"body values of -1e30",
         [&](const std::string& d) {
             std::ofstream(d + settings)
                 << settingsFile("<key>height</key><real>-1e30</real><key>age</key><real>-1e30</real>"
                                 "<key>weights</key><array><real>-1e30</real></array>"
                                 "<key>weightsDates</key><array><date>2012-01-01T00:00:00Z</date></array>" +
                                 withValue(strides, "-1e30"));
         },
         1},
        {"idle time-outs of -1 h",
         [&](const std::string& d) {
             std::ofstream(d + settings) << settingsFile(
                 "<key>idleTimeout</key><real>-1</real><key>gpsIdleTimeout</key><real>-1</real>");
         },
         1},
        {"run counter at its top",
         [&](const std::string& d) {
             std::ofstream(d + settings) << settingsFile("<key>runs</key><integer>2147483647</integer>");
         },
         1},
        {"today's laps name one lap 200,000 times",
         [&](const std::string& d) {
             repeatFirstLap(clean + "/Documents/" + today, d + "/" + today, 200000);
         },
         2},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = m_root + "/home-" + std::to_string(++index);
        fs::create_directories(home + "/Documents");
        c.damage(home + "/Documents");
        Child child = start(kProgram, {"--home", home, "--accel", m_accel, "--script", pinned});
        // Only a hang comes near the bound: a sound run takes a second or two, sanitized.
        const std::optional<int> status = child.waitFor(std::chrono::minutes(2));
        if (!status) {
            child.stop();
            ADD_FAILURE() << "the run did not end";
            continue;
        }
        const Outcome outcome = collect(*status);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string stored = reportLine(outcome.out, "Steps:");
        EXPECT_EQ(stored.substr(stored.find_last_of(' ') + 1),
                  std::to_string(soundSteps * c.timesTheSoundSteps));
        if (c.timesTheSoundSteps == 1) {
            EXPECT_EQ(reportLine(outcome.out, "Distance:"), distance);
        }
        EXPECT_EQ(reportLine(outcome.out, "Day file:"), "Day file:    " + home + "/Documents/" + today);
    }
}

TEST_F(RunProgramTest, toolsAnswerHelpAndVersionAndCheckTheirArguments) {
    const std::pair<const char*, const char*> programs[] = {
        {"engine/run/", "zirezudiz"},
        {"platform/device/tools/", "zirezudiz-accelgen"},
        {"platform/device/tools/", "zirezudiz-gpxgen"},
        {"platform/device/tools/", "zirezudiz-heartgen"},
        {"platform/device/tools/", "zirezudiz-soundgen"},
        {"screens/history/", "zirezudiz-daygen"},
        {"ads/", "zirezudiz-advertpeer"},
        {"ads/adnet/", "zirezudiz-adnetdemo"},
        {"tests/sharing/share/", "zirezudiz-socialpeer"},
        {"tests/diagnostics/crash/", "crash_helper"},
    };
    for (const auto& [folder, tool] : programs) {
        SCOPED_TRACE(tool);
        const std::string path = std::string(ZZ_BINARY_DIR "/") + folder + tool;
        auto help = run(path, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("usage: ") + tool + " ", 0), 0u) << help.out;
        auto version = run(path, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(tool) + " 1.0\n");
        for (const std::vector<std::string>& wrong :
             {std::vector<std::string>{"--no-such-option"}, std::vector<std::string>{"--seconds"}}) {
            auto refused = run(path, wrong);
            EXPECT_EQ(refused.status, 2) << wrong[0];
            EXPECT_NE(refused.err.find("usage: "), std::string::npos) << wrong[0];
        }
    }
    // The demo reads the application's Info.plist beside itself, not in the folder it starts in.
    auto demo =
        run(ZZ_BINARY_DIR "/ads/adnet/zirezudiz-adnetdemo", {"--home", m_root + "/demo", "--seconds", "10"});
    EXPECT_EQ(demo.status, 0) << demo.out << demo.err;
    EXPECT_EQ((demo.out + demo.err).find("Info.plist"), std::string::npos) << demo.out << demo.err;
    struct Case {
        const char* start;
        int status;
    };
    const Case cases[] = {{"46.05,14.5", 0}, {"91,0", 2},  {"-90.5,0", 2},     {"0,180.5", 2},  {"0,-181", 2},
                          {"nan,0", 2},      {"46.05", 2}, {"46.05,14.5x", 2}, {"-90,-180", 0}, {"inf,0", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        auto outcome =
            run(kTools + "zirezudiz-gpxgen", {"--start", c.start, "--out", m_root + "/t.gpx", "walk:5:10"});
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
    }
}

// The program, and its first line if it prints one within a bound only a hang reaches; the
// program goes on writing into a pipe nobody reads, so it is stopped soon.
std::pair<Child, std::string> startForItsFirstLine(const std::string& program,
                                                   std::vector<std::string> arguments) {
    int out[2];
    if (::pipe(out) != 0)
        return {Child(), ""};
    arguments.insert(arguments.begin(), program);
    Child child = Child::start([&] {
        ::dup2(out[1], 1);
        ::dup2(::open("/dev/null", O_WRONLY), 2);
        execute(arguments);
    });
    ::close(out[1]);
    std::string line;
    pollfd readable{out[0], POLLIN, 0};
    char c = 0;
    while (::poll(&readable, 1, 60'000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    return {std::move(child), line};
}

// Every port a peer's first line names, in order.
std::vector<std::string> portsIn(const std::string& line) {
    static const std::regex address("127\\.0\\.0\\.1:([0-9]+)");
    std::vector<std::string> ports;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), address); it != std::sregex_iterator();
         ++it)
        ports.push_back((*it)[1]);
    return ports;
}

// A peer started on a port that another one serves stops at once, naming the port, rather than
// sharing it with the first (the kernel would split the requests between the two). Port 0 takes
// a free port, which the first line names.
TEST_F(RunProgramTest, aPeerRefusesAPortAnotherProcessServes) {
    struct Peer {
        const char* program;
        std::vector<std::string> arguments;
        std::vector<std::string> portOptions; // in the order the first line names the ports
    };
    const Peer peers[] = {
        {"tests/sharing/share/zirezudiz-socialpeer", {}, {"--port"}},
        {"ads/zirezudiz-advertpeer", {}, {"--port", "--richmedia-port"}},
        {"ads/adnet/zirezudiz-adnetdemo", {"--serve"}, {"--port"}},
    };
    for (const Peer& peer : peers) {
        SCOPED_TRACE(peer.program);
        const std::string path = std::string(ZZ_BINARY_DIR "/") + peer.program;
        auto withPorts = [&](size_t taken, const std::string& port, const char* seconds) {
            std::vector<std::string> arguments = peer.arguments;
            for (size_t i = 0; i < peer.portOptions.size(); ++i)
                arguments.insert(arguments.end(), {peer.portOptions[i], i == taken ? port : "0"});
            arguments.insert(arguments.end(), {"--seconds", seconds});
            return arguments;
        };
        auto [first, line] = startForItsFirstLine(path, withPorts(0, "0", "600"));
        ASSERT_GT(first.id(), 0);
        const std::vector<std::string> ports = portsIn(line);
        ASSERT_EQ(ports.size(), peer.portOptions.size()) << line;
        for (size_t i = 0; i < ports.size(); ++i) {
            SCOPED_TRACE(peer.portOptions[i]);
            EXPECT_NE(ports[i], "0") << line;
            // Were the port shared, this one would serve its 30 s and end well.
            auto second = run(path, withPorts(i, ports[i], "30"));
            EXPECT_EQ(second.status, 1) << second.out << second.err;
            EXPECT_NE(second.err.find("cannot listen on 127.0.0.1:" + ports[i] + ":"), std::string::npos)
                << second.err;
        }
        first.signal(SIGTERM);
        first.wait();
    }
}

// Figures of a stored day beyond what a lap can hold (a step count of -5 once read as 4,294,967,291,
// a distance of -1e30 that kept the day from being stored again, one of 3e38) are each taken as 0
// and logged, naming the file: the day goes on from the rest, and the run's walk is stored.
TEST_F(RunProgramTest, damagedDayFiguresAreTakenAs0AndTheDayIsStored) {
    const std::string clean = m_root + "/clean";
    const std::string pinned = pinnedScript("pinned.script");
    const Outcome sound = run(kProgram, {"--home", clean, "--accel", m_accel, "--script", pinned});
    ASSERT_EQ(sound.status, 0) << sound.err;
    const std::string dayFile = reportLine(sound.out, "Day file:");
    ASSERT_NE(dayFile.find(clean + "/Documents/"), std::string::npos) << sound.out;
    const std::string name = fs::path(dayFile.substr(dayFile.find('/'))).filename().string();

    const std::string home = m_root + "/home";
    fs::create_directories(home + "/Documents");
    const std::string path = home + "/Documents/" + name;
    auto bytes = platform::readFile(clean + "/Documents/" + name);
    ASSERT_TRUE(bytes);
    auto archive = platform::parsePropertyList(*bytes);
    ASSERT_TRUE(archive);
    const std::pair<const char*, platform::Value> damage[] = {
        {"stepsWalk", int64_t(-5)}, {"distanceWalk", -1e30}, {"distanceJog", 3e38}};
    for (platform::Value& entry : archive->asDictionary()["$objects"].asArray())
        if (entry.isDictionary() && entry.find("stepsWalk"))
            for (const auto& [key, value] : damage)
                entry.asDictionary().insert_or_assign(key, value);
    auto written = platform::serializePropertyList(*archive, platform::PropertyListFormat::Binary);
    ASSERT_TRUE(written);
    ASSERT_TRUE(platform::writeFileAtomically(path, *written));

    const Outcome outcome = run(kProgram, {"--home", home, "--accel", m_accel, "--script", pinned});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The stored day counts for nothing: the run's walk alone.
    for (const char* field : {"Steps:", "Distance:"}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(reportLine(outcome.out, field), reportLine(sound.out, field));
    }
    EXPECT_EQ(reportLine(outcome.out, "Day file:"), "Day file:    " + path);
    for (const auto& [key, value] : damage) {
        SCOPED_TRACE(key);
        EXPECT_NE(outcome.err.find(path + ": \"" + key + "\" holds " + value.description() + ", outside "),
                  std::string::npos)
            << outcome.err;
    }
}

// A failed run undoes what it wrote and nothing else: what another program writes meanwhile, in
// the home or in a folder the home links to, stays; a file the run moved aside goes back,
// whatever its kind. Exit status 1, the reason once, the rest byte for byte as it was.
TEST_F(RunProgramTest, aFailedRunUndoesOnlyWhatItWrote) {
    const std::string world = m_root + "/world";
    const std::string script = m_root + "/late.script";
    struct Written {
        std::string path;
        std::string text;
        std::optional<std::string> before; // the file's text before the other program wrote it
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string home;
        std::vector<std::string> extra;
        std::vector<Written> others; // what another program writes while the run goes on
        // The script's lines before its wait: a run in virtual time has its date pinned (the
        // clock cannot be set in real time).
        std::string opening = "";
    };
    auto put = [](const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    };
    const Case cases[] = {
        {"a folder the home links to",
         [&] {
             put(world + "/shared/old.txt", "the other program's");
             fs::create_directories(world + "/h");
             fs::create_directory_symlink("../shared", world + "/h/Documents");
         },
         world + "/h",
         {"--real-time", "--script", script},
         {{world + "/shared/other.txt", "written during the run", std::nullopt},
          {world + "/shared/old.txt", "replaced during the run", "the other program's"}}},
        {"a working folder used as the home",
         [&] { put(world + "/work/notes.txt", "the user's notes"); },
         world + "/work/.",
         {"--real-time", "--script", script},
         {{world + "/work/build.log", "a build's log", std::nullopt}}},
        {"a pipe in place of the day, moved aside",
         [&] {
             fs::create_directories(world + "/h/Documents");
             ASSERT_EQ(::mkfifo((world + "/h/Documents/" + kPinnedDayFile).c_str(), 0600), 0);
         },
         world + "/h",
         {"--script", script},
         {},
         kPinnedClock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decltype(homeContents(world)) before;
        Outcome outcome;
        bool written = false;
        // The other program writes while the run waits (in real time) before the step that fails
        // it. A test held up past the whole wait (a loaded machine) sees the run end before it could
        // write: it starts again with a longer wait, rather than take that for a fault.
        for (const int seconds : {2, 8, 32, 128}) {
            SCOPED_TRACE(seconds);
            std::ofstream(script) << c.opening << "wait " << seconds << "\ntap noSuchButton\n";
            fs::remove_all(world);
            c.prepare();
            before = homeContents(world);
            std::vector<std::string> arguments{"--home", c.home, "--accel", m_accel};
            arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
            Child child = start(kProgram, arguments);
            if (c.others.empty()) {
                outcome = finish(child);
                break;
            }
            // Written once the run's copy of the home is whole: a file replaced while the copy is
            // being linked can make the run refuse to start, which is not what this looks at.
            const fs::path journal = fs::path(c.home).lexically_normal() / ".zirezudiz-snapshot" / "journal";
            if (!whileRunning(child, [&] { return fs::exists(journal); })) {
                // It ended before its copy of the home was seen; one still running then is hung.
                child.stop();
                outcome = finish(child);
                ASSERT_EQ(outcome.status, 1) << outcome.err;
                continue;
            }
            for (const Written& other : c.others) {
                const std::string temporary = other.path + ".new";
                std::ofstream(temporary) << other.text;
                fs::rename(temporary, other.path);
            }
            written = true;
            outcome = finish(child);
            break;
        }
        ASSERT_TRUE(written || c.others.empty())
            << "the run ended each time before its copy of the home was seen";
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        const std::string failure =
            script + ":" + std::to_string(std::ranges::count(c.opening, '\n') + 2) +
            ": no target noSuchButton (not on screen yet; wait first, or check the name)";
        EXPECT_EQ(occurrences(outcome.err, "zirezudiz: error: " + failure + "\n"), 1u) << outcome.err;
        for (const Written& other : c.others) {
            EXPECT_EQ(wholeFile(other.path), other.text) << other.path;
            if (other.before)
                std::ofstream(other.path) << *other.before;
            else
                fs::remove(other.path);
        }
        EXPECT_EQ(homeContents(world), before);
    }
}

// Two homes whose days are one folder: a second run while the first writes there is refused, and
// leaves its home and the shared folder as they were.
TEST_F(RunProgramTest, twoHomesSharingTheirDaysDoNotRunAtOnce) {
    const std::string shared = m_root + "/shared";
    fs::create_directories(shared);
    for (const char* home : {"/a", "/b"}) {
        fs::create_directories(m_root + home);
        fs::create_directory_symlink(shared, m_root + home + "/Documents");
    }
    const std::string script = m_root + "/long.script";
    std::ofstream(script) << "wait 600\n";
    Child first =
        start(kProgram, {"--home", m_root + "/a", "--accel", m_accel, "--real-time", "--script", script});
    ASSERT_TRUE(whileRunning(first, [&] { return fs::exists(m_root + "/a/.zirezudiz-snapshot"); }));
    {
        // The first keeps its folders but cannot save again (its autosave, a minute in) between the
        // two looks at the shared days, however long the second run takes.
        const Held held(first);
        const auto home = homeContents(m_root + "/b");
        const auto days = homeContents(shared);
        // Its own output files: the first run's are in use.
        Child second = Child::start([&] {
            const int err = ::open((m_root + "/second-err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            ::dup2(::open("/dev/null", O_WRONLY), 1);
            execute({kProgram, "--home", m_root + "/b", "--accel", m_accel});
        });
        const int status = exitStatus(second.wait());
        const std::string err = wholeFile(m_root + "/second-err.txt");
        EXPECT_EQ(status, 1) << err;
        EXPECT_EQ(occurrences(err, "zirezudiz: error: the folder " + shared + ", which " + m_root +
                                       "/b/Documents links to, is in use by another run\n"),
                  1u)
            << err;
        EXPECT_EQ(homeContents(m_root + "/b"), home);
        EXPECT_EQ(homeContents(shared), days);
    }
    first.signal(SIGTERM);
    EXPECT_EQ(finish(first).status, 0);
}

// The program and the resources it reads are inputs too: no output may replace them.
TEST_F(RunProgramTest, outputsNeverReplaceTheProgramOrItsResources) {
    const std::string bin = m_root + "/bin";
    fs::create_directories(bin);
    const std::string program = bin + "/zirezudiz";
    std::error_code linked;
    fs::create_hard_link(kProgram, program, linked);
    if (linked)
        fs::copy_file(kProgram, program);
    const std::string resources = bin + "/resources";
    fs::copy(ZZ_SOURCE_DIR "/resources", resources, fs::copy_options::recursive);
    const std::string plist = resources + "/Info.plist";
    const std::string settings = wholeFile(plist);
    const auto size = fs::file_size(program);
    struct Case {
        const char* name;
        std::string speaker;
        std::string message;
    };
    const Case cases[] = {
        {"the resources' Info.plist", plist,
         "--speaker " + plist + " is inside the resources folder " + fs::canonical(resources).string() +
             "; it would be overwritten"},
        {"the program", program, "--speaker " + program + " is the program itself; it would be overwritten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = run(program, {"--home", m_root + "/h", "--accel", m_accel, "--resources", resources,
                                     "--speaker", c.speaker});
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_EQ(occurrences(outcome.err, "zirezudiz: error: " + c.message + "\n"), 1u) << outcome.err;
        EXPECT_TRUE(wholeFile(plist) == settings) << plist << " was replaced";
        EXPECT_EQ(fs::file_size(program), size);
        EXPECT_FALSE(fs::exists(m_root + "/h"));
    }
}

// A picture that does not fit leaves the earlier one whole, and says why; a snapshot that does
// not fit says how much room it needs.
TEST_F(RunProgramTest, outputsAndCopiesThatDoNotFitSayWhyAndLeaveTheEarlierFiles) {
    const std::string small = m_root + "/small";
    const SmallFileSystem mounted(small, "size=256k");
    if (!mounted.why.empty())
        GTEST_SKIP() << mounted.why;
    const std::string picture = small + "/x.png";
    const std::string earlier(20000, 'p');
    std::ofstream(picture) << earlier;
    fillUp(small + "/filler");
    // A home on the small file system that links to a file too large to copy there.
    const std::string home = small + "/home";
    fs::create_directories(home + "/Library");
    const std::string large = m_root + "/large";
    fs::create_directories(large);
    std::ofstream(large + "/blob") << std::string(1 << 20, 'b');
    fs::create_directory_symlink(large, home + "/Library/big");
    const auto before = homeContents(small);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {"a picture over an earlier one",
         {"--home", m_root + "/h", "--accel", m_accel, "--screenshot", picture},
         "Could not write " + picture + ": No space left on device"},
        {"a copy of the home",
         {"--home", home, "--accel", m_accel},
         "cannot keep a copy of " + home + "/Library/big/blob: no room on the file system of " + home +
             "/.zirezudiz-snapshot/home: the copy needs 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = run(kProgram, c.arguments);
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_EQ(occurrences(outcome.err, "zirezudiz: error: " + c.message), 1u) << outcome.err;
        EXPECT_TRUE(wholeFile(picture) == earlier) << picture << " was replaced";
        EXPECT_EQ(homeContents(small), before);
        EXPECT_FALSE(fs::exists(m_root + "/h"));
    }
}

// Bytes typed into the notes that are not UTF-8 are kept as U+FFFD each, and the day is stored
// with them (an outside reader finds the note).
TEST_F(RunProgramTest, notesTypedAsBytesThatAreNotUtf8AreStoredAsReplacementCharacters) {
    const std::string home = m_root + "/home";
    const std::string script = pinnedScript("notes.script", "wait 1\ntap newLapButton\nsheet 1\nwait 1\n"
                                                            "type notesTextView a\xff"
                                                            "b\xc3\nback\nwait 5\n");
    auto outcome = run(kProgram, {"--home", home, "--accel", m_accel, "--script", script});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err.find("UTF-8"), std::string::npos) << outcome.err;
    const char* reader = "import plistlib, sys\n"
                         "objects = plistlib.load(open(sys.argv[1], 'rb'))['$objects']\n"
                         "print(ascii([o for o in objects if isinstance(o, str) and o.startswith('a')]))\n";
    auto notes = runPython(reader, {home + "/Documents/" + kPinnedDayFile});
    EXPECT_EQ(notes.status, 0) << notes.output;
    EXPECT_EQ(notes.output, "['a\\ufffdb\\ufffd']\n");
}

// The day files a run leaves hold, for each lap, a sample of every minute, those cut short too: a
// lap ended by "New lap", a pause and a start within a minute, midnight within a minute and a run
// that ends a few seconds into one, with and without a location track. Without a track the step
// series adds up to the lap's steps (an outside reader adds them up); with one, synced minutes hold
// their steps normalised to a whole minute, so it need not. Their speed series holds rates: on a
// steady walk a minute cut short that counted steps reads like a whole one (its calories are those
// of the part it covered, so they are not compared). The start countdown's seconds are part of
// their minute with no distance: with a track, the first fix cuts that minute short, and the first
// one reads about two thirds of a whole one, while the countdown after the start that ends the
// pause is a minute of its own up to the first fix: the steps walked after the countdown and
// before that fix are in it, so it reads between standing and the walk, not below 0.4 of it.
TEST_F(RunProgramTest, eachLapsSeriesInTheDayFileHoldsEveryMinute) {
    const std::string walk = m_root + "/walk200.csv";
    const std::string track = m_root + "/walk200.gpx";
    ASSERT_TRUE(writeWalk(walk, 5, 200.0));
    ASSERT_EQ(run(kTools + "zirezudiz-gpxgen", {"--seed", "5", "--out", track, "walk:4.7:200"}).status, 0);
    // Started after 1 s (with its countdown), a new lap at 70 s, paused 10 s at 110 s, midnight at
    // 150 s; the recording ends at 200 s, a few seconds into a minute of the new day.
    const std::string script = m_root + "/laps.script";
    std::ofstream(script) << "clock 2026-06-01 23:57:30\nwait 1\ntap startButton\ntap startButton\nwait 70\n"
                             "tap newLapButton\nsheet 0\nwait 40\ntap startButton\nwait 10\ntap startButton\n"
                             "wait 60\n";
    // Per day: each lap's steps and the sum of its step series; the lowest speed sample of the
    // minutes that counted steps over the median of those (a steady walk's are
    // alike but for a countdown's), then the series; and the fastest of the minutes that counted
    // no step, which must stand still.
    const char* reader = "import plistlib, statistics, sys\n"
                         "for path in sys.argv[1:]:\n"
                         "    objects = plistlib.load(open(path, 'rb'))['$objects']\n"
                         "    at = lambda v: objects[v.data] if isinstance(v, plistlib.UID) else v\n"
                         "    series = lambda lap, key: [at(v) for v in at(lap[key])['NS.objects']]\n"
                         "    laps = [o for o in objects if isinstance(o, dict) and 'stepsWalk' in o]\n"
                         "    print('day', len(laps))\n"
                         "    for lap in laps:\n"
                         "        print('lap', lap['stepsWalk'] + lap['stepsJog'] + lap['stepsRun'],\n"
                         "              sum(series(lap, 'steps')))\n"
                         "    steps = [n for lap in laps for n in series(lap, 'steps')]\n"
                         "    for key in ('speeds-fixed',):\n"
                         "        every = [x for lap in laps for x in series(lap, key)]\n"
                         "        values = [x for x, n in zip(every, steps) if n > 0]\n"
                         "        print(key, min(values) / statistics.median(values), every, steps)\n"
                         "    speeds = [x for lap in laps for x in series(lap, 'speeds-fixed')]\n"
                         "    print('standing', max([x for x, n in zip(speeds, steps) if n == 0] or [0]))\n";
    for (const bool withTrack : {false, true}) {
        SCOPED_TRACE(withTrack ? "with a track" : "without a track");
        const std::string home = m_root + (withTrack ? "/tracked" : "/home");
        std::vector<std::string> arguments{"--home", home, "--accel", walk, "--script", script};
        if (withTrack)
            arguments.insert(arguments.end(), {"--gpx", track});
        const Outcome outcome = run(kProgram, arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const auto days = runPython(
            reader, {home + "/Documents/2026-06-01.day-archive", home + "/Documents/2026-06-02.day-archive"});
        ASSERT_EQ(days.status, 0) << days.output;
        std::istringstream lines(days.output);
        std::vector<size_t> laps;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string what;
            words >> what;
            if (what == "day") {
                laps.emplace_back();
                words >> laps.back();
            } else if (what == "lap") {
                uint64_t steps = 0;
                uint64_t series = 0;
                words >> steps >> series;
                EXPECT_GT(steps, 0u) << line;
                EXPECT_GT(series, 0u) << line;
                if (!withTrack) {
                    EXPECT_EQ(series, steps) << line;
                }
            } else if (what == "standing") {
                double fastest = -1.0;
                words >> fastest;
                EXPECT_EQ(fastest, 0.0) << "day " << laps.size() << ": " << line;
            } else {
                double lowest = 0.0;
                words >> lowest;
                EXPECT_GE(lowest, 0.4) << "day " << laps.size() << ": " << line;
            }
        }
        EXPECT_EQ(laps, (std::vector<size_t>{2, 1})) << days.output;
    }
}

} // namespace
