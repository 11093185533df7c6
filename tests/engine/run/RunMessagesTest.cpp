// What a user reads from the built programs: the warnings and the run's error last and marked,
// diagnostics kept in a file or shown on asking, a help that explains, a report that says why it
// counted nothing, and the tools' files made as a shell makes them.

#include "tests/engine/run/ProgramRun.h"
#include "tests/platform/foundation/TemporaryHome.h"
#include "tests/platform/foundation/WholeFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// Named: the folder's tests are built as one unit, and the others name their programs alike.
namespace run_messages {

namespace fs = std::filesystem;

const std::string kProgram = ZZ_BINARY_DIR "/engine/run/zirezudiz";
const std::string kTools = ZZ_BINARY_DIR "/platform/device/tools/";
const std::string kDayGen = ZZ_BINARY_DIR "/screens/history/zirezudiz-daygen";
const std::string kSocialPeer = ZZ_BINARY_DIR "/tests/sharing/share/zirezudiz-socialpeer";
const std::string kAdvertPeer = ZZ_BINARY_DIR "/ads/zirezudiz-advertpeer";
const std::string kAdNetDemo = ZZ_BINARY_DIR "/ads/adnet/zirezudiz-adnetdemo";

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class RunMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = makeTemporaryFolder("zz-messages");
        ASSERT_FALSE(m_root.empty());
        m_accel = m_root + "/walk.csv";
        ASSERT_EQ(run(kTools + "zirezudiz-accelgen", {"--out", m_accel, "walk:110:60"}).status, 0);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // The program with its output and errors in files of the test's folder, under umask 022.
    Ran run(const std::string& program, std::vector<std::string> arguments) {
        const std::string out = m_root + "/stdout", err = m_root + "/stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const mode_t previous = ::umask(022);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
        ::umask(previous);
        posix_spawn_file_actions_destroy(&actions);
        Ran ran;
        int status = 0;
        if (spawned == 0 && ::waitpid(child, &status, 0) == child)
            ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ran.out = wholeFile(out);
        ran.err = wholeFile(err);
        return ran;
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = m_root + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    // A generator's --help, enough to use it without the README: on standard output, what it
    // makes, each option on its line with what `says` lists (a unit, a range, a default), the
    // exit statuses, and an example that runs as it stands. Each of `refused` is a slip that
    // exits 2 with nothing on standard output, naming its word on the last line of standard error.
    struct OptionHelp {
        std::string option;
        std::vector<std::string> says;
    };
    void expectAFullHelp(const std::string& tool, const std::vector<OptionHelp>& options,
                         const std::vector<std::vector<std::string>>& refused) {
        const Ran help = run(kTools + tool, {"--help"});
        ASSERT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        const auto lines = linesOf(help.out);
        ASSERT_GT(lines.size(), 3u) << help.out;
        EXPECT_EQ(lines[0].rfind("usage: " + tool + " ", 0), 0u) << help.out;
        // What it makes, in a sentence after the synopsis.
        EXPECT_NE(help.out.find("\nWrites "), std::string::npos) << help.out;
        EXPECT_NE(
            help.out.find("\nExit status: 0 written, 1 the file could not be written, 2 a usage error.\n"),
            std::string::npos)
            << help.out;
        for (const OptionHelp& option : options) {
            SCOPED_TRACE(option.option);
            // The option's line and the indented lines that go on with it.
            std::string entry;
            for (size_t i = 0; i < lines.size(); ++i) {
                if (lines[i].rfind("  " + option.option + " ", 0) != 0)
                    continue;
                entry = lines[i];
                while (i + 1 < lines.size() && lines[i + 1].rfind("      ", 0) == 0)
                    entry += "\n" + lines[++i];
            }
            ASSERT_FALSE(entry.empty()) << help.out;
            for (const std::string& said : option.says)
                EXPECT_NE(entry.find(said), std::string::npos) << said << " in\n" << entry;
        }
        std::vector<std::string> example;
        for (const auto& line : lines) {
            if (line.rfind("Example: " + tool + " ", 0) != 0)
                continue;
            std::istringstream words(line.substr(std::string("Example: ").size() + tool.size()));
            for (std::string word; words >> word;)
                example.push_back(word);
        }
        ASSERT_FALSE(example.empty()) << help.out;
        const auto out = std::find(example.begin(), example.end(), "--out");
        ASSERT_NE(out, example.end());
        ASSERT_NE(out + 1, example.end());
        out[1] = m_root + "/" + out[1];
        const Ran ran = run(kTools + tool, example);
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_TRUE(fs::is_regular_file(out[1]));
        for (const auto& arguments : refused) {
            SCOPED_TRACE(arguments.back());
            const Ran slip = run(kTools + tool, arguments);
            EXPECT_EQ(slip.status, 2);
            EXPECT_EQ(slip.out, "");
            ASSERT_FALSE(slip.err.empty());
            const std::string last = linesOf(slip.err).back();
            EXPECT_EQ(last.rfind(tool + ": error: ", 0), 0u) << slip.err;
            EXPECT_NE(last.find("\"" + arguments.back() + "\""), std::string::npos) << slip.err;
        }
    }

    std::string m_root;
    std::string m_accel;
};

// Standard error holds the warnings and, last, the run's own error, marked; the application's
// diagnostics go there only with --verbose, and every line goes into the file --log names.
TEST_F(RunMessagesTest, standardErrorHoldsTheWarningsAndTheRunsErrorLast) {
    const std::string script = write("bad.script", "wait 1\ntap noSuchButton\n");
    const std::string error = "zirezudiz: error: " + script +
                              ":2: no target noSuchButton (not on screen yet; wait first, or check the name)";
    const std::string home = m_root + "/home";
    const std::string log = m_root + "/run.log";
    const std::vector<std::string> failing = {"--home", home, "--accel", m_accel, "--script", script};
    struct Case {
        std::vector<std::string> extra;
        bool diagnosticsShown;
        bool logged;
    };
    const Case cases[] = {
        {{}, false, false},
        {{"--verbose"}, true, false},
        {{"--log", log}, false, true},
        {{"--log", log, "--verbose"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.extra));
        fs::remove(log);
        auto arguments = failing;
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const Ran ran = run(kProgram, arguments);
        EXPECT_EQ(ran.status, 1);
        const auto lines = linesOf(ran.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), error) << ran.err;
        EXPECT_EQ(ran.err.find("dealloc: ") != std::string::npos, c.diagnosticsShown) << ran.err;
        EXPECT_EQ(ran.err.find("[CrashNotifier] ") != std::string::npos, c.diagnosticsShown) << ran.err;
        if (!c.diagnosticsShown) {
            EXPECT_EQ(ran.err, error + "\n");
        }
        if (c.logged) {
            EXPECT_NE(wholeFile(log).find("dealloc: "), std::string::npos) << wholeFile(log);
            EXPECT_EQ(modeOf(log), 0644u);
        }
    }

    // A usage error too: the usage first, then what was wrong.
    const Ran usage = run(kProgram, {"--accel", m_accel, "--script"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(linesOf(usage.err).back(), "zirezudiz: error: --script needs a value after it") << usage.err;
    EXPECT_EQ(usage.err.rfind("usage: zirezudiz", 0), 0u) << usage.err;

    // A run that went through prints nothing on standard error.
    const Ran fine = run(kProgram, {"--home", home, "--accel", m_accel});
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(fine.err, "");

    // A day file that cannot be read is set aside: the user is told on standard error, each line
    // marked as a warning, and the log holds the same lines among the diagnostics.
    std::string dayFile;
    for (const auto& entry : fs::directory_iterator(home + "/Documents"))
        if (entry.path().extension() == ".day-archive")
            dayFile = entry.path().string();
    ASSERT_FALSE(dayFile.empty());
    std::ofstream(dayFile, std::ios::trunc) << "not a day";
    fs::remove(log);
    const Ran damaged = run(kProgram, {"--home", home, "--accel", m_accel, "--log", log});
    EXPECT_EQ(damaged.status, 0) << damaged.err;
    ASSERT_NE(damaged.err, "");
    for (const auto& line : linesOf(damaged.err)) {
        EXPECT_EQ(line.rfind("warning: ", 0), 0u) << line;
        EXPECT_NE(wholeFile(log).find(line + "\n"), std::string::npos) << line;
    }
    EXPECT_NE(damaged.err.find("warning: Day files: could not decode " + dayFile), std::string::npos)
        << damaged.err;
    EXPECT_NE(wholeFile(log).find("dealloc: "), std::string::npos);
}

// A damaged file is named once, in one warning that says where it was kept; no warning leaves out
// the file it is about. The day files of the days around now are all damaged, so that the run reads
// one of them whenever midnight falls.
TEST_F(RunMessagesTest, aDamagedFileIsNamedInOneWarning) {
    const std::string home = m_root + "/home";
    struct Case {
        const char* name;
        std::vector<std::string> damaged; // inside Documents
        std::string said;
    };
    std::vector<std::string> days;
    const std::time_t now = std::time(nullptr);
    for (int offset : {-1, 0, 1}) {
        const std::time_t when = now + offset * 86400;
        std::tm parts{};
        localtime_r(&when, &parts);
        char name[32];
        std::strftime(name, sizeof name, "%Y-%m-%d.day-archive", &parts);
        days.push_back(name);
    }
    const Case cases[] = {
        {"a day file", days, "Day files: could not decode "},
        {"the settings", {"Zirezudiz-Settings.plist"}, "Settings: could not read "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        fs::create_directories(home + "/Documents");
        for (const std::string& name : c.damaged)
            std::ofstream(home + "/Documents/" + name) << "garbage";
        const Ran ran = run(kProgram, {"--home", home, "--accel", m_accel});
        EXPECT_EQ(ran.status, 0) << ran.err;
        std::vector<std::string> named;
        for (const std::string& line : linesOf(ran.err)) {
            const auto file = std::find_if(c.damaged.begin(), c.damaged.end(), [&](const std::string& name) {
                return line.find(home + "/Documents/" + name) != std::string::npos;
            });
            EXPECT_NE(file, c.damaged.end()) << line;
            if (file == c.damaged.end())
                continue;
            EXPECT_EQ(std::count(named.begin(), named.end(), *file), 0) << line;
            named.push_back(*file);
            EXPECT_EQ(line.rfind("warning: " + c.said + home + "/Documents/" + *file, 0), 0u) << line;
            EXPECT_NE(line.find("kept it as " + home + "/Documents/" + *file + ".damaged-"),
                      std::string::npos)
                << line;
        }
        EXPECT_FALSE(named.empty()) << ran.err;
    }
}

// A folder of the home that is a file holds no day, so the run goes through without it; the run
// asks for the folder at each save into it, and is told once: every warning is printed once.
TEST_F(RunMessagesTest, aFolderThatCannotBeMadeIsNamedOnce) {
    const std::string home = m_root + "/home";
    for (const char* folder : {"Library", "Library/Caches"}) {
        SCOPED_TRACE(folder);
        fs::remove_all(home);
        fs::create_directories(fs::path(home + "/" + folder).parent_path());
        std::ofstream(home + "/" + folder) << "not a folder";
        const Ran ran = run(kProgram, {"--home", home, "--accel", m_accel});
        EXPECT_EQ(ran.status, 0) << ran.err;
        const auto lines = linesOf(ran.err);
        const std::string said =
            "warning: Could not create folder " + home + "/" + folder + ": " + std::strerror(ENOTDIR);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1) << ran.err;
        for (const std::string& line : lines)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    }
}

// Each option of the synopsis has a line of its own, and the help names the default home and
// what each exit status means.
TEST_F(RunMessagesTest, helpExplainsEveryOptionTheDefaultHomeAndTheExitStatuses) {
    const Ran help = run(kProgram, {"--help"});
    ASSERT_EQ(help.status, 0);
    for (const char* option :
         {"--home", "--accel", "--gpx", "--audio-in", "--speaker", "--music", "--script", "--real-time",
          "--screenshot", "--check-layout", "--network", "--resources", "--log", "--version"}) {
        SCOPED_TRACE(option);
        bool explained = false;
        for (const auto& line : linesOf(help.out))
            explained = explained || (line.rfind("  -", 0) == 0 && line.find(option) != std::string::npos);
        EXPECT_TRUE(explained) << help.out;
    }
    // The script's commands, each named where a user first looks.
    for (const char* command :
         {"tap",        "cell",       "delete", "move",    "tab",    "alert",    "sheet",      "back",
          "bar",        "slide",      "scroll", "type",    "switch", "slider",   "segment",    "pick",
          "link",       "page",       "wait",   "clock",   "zone",   "dump",     "screenshot", "layout",
          "background", "foreground", "lock",   "unlock",  "cover",  "uncover",  "url",        "mail",
          "network",    "browser",    "rotate", "adverts", "adnet",  "richmedia"}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(std::regex_search(help.out, std::regex(std::string("[ ,]") + command + "[ ,\\n]")))
            << help.out;
    }
    EXPECT_NE(help.out.find("$XDG_DATA_HOME/zirezudiz"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("$HOME/.local/share/zirezudiz"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find(", 2 a usage error"), std::string::npos) << help.out;
}

// A script's clock is refused under --real-time before anything is written, and the help and the
// README, where a user looks before writing the script, say so.
TEST_F(RunMessagesTest, theClockIsForVirtualTimeOnlyAndTheHelpAndReadmeSaySo) {
    const std::string home = m_root + "/home";
    const std::string script = write("clock.script", "wait 0\nclock 2027-01-01 10:00\n");
    const Ran refused =
        run(kProgram, {"--home", home, "--accel", m_accel, "--real-time", "--script", script});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find(script + ":2: the clock can be set only in virtual time"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(home));
    const Ran help = run(kProgram, {"--help"});
    EXPECT_NE(help.out.find("clock yyyy-MM-dd HH:mm[:ss] (not with --real-time)"), std::string::npos)
        << help.out;
    EXPECT_NE(wholeFile(ZZ_SOURCE_DIR "/README.md")
                  .find("`clock` is for virtual time only: under `--real-time` a script's\n`clock` fails the "
                        "run before anything is written (\"the clock can be set only in virtual time\")."),
              std::string::npos);
}

// The pause is kept in the home: a later run there counts nothing, and its report says why.
TEST_F(RunMessagesTest, aPausedMeterIsNamedInTheReport) {
    const std::string home = m_root + "/home";
    const std::string pause = write("pause.script", "wait 1\ntap startButton\n");
    const Ran paused = run(kProgram, {"--home", home, "--accel", m_accel, "--script", pause});
    ASSERT_EQ(paused.status, 0) << paused.err;
    const std::string said = "Counting:    paused, and kept so in this home";
    EXPECT_NE(paused.out.find(said), std::string::npos) << paused.out;
    const Ran later = run(kProgram, {"--home", home, "--accel", m_accel});
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_NE(later.out.find("Steps:       0\n"), std::string::npos) << later.out;
    EXPECT_NE(later.out.find(said), std::string::npos) << later.out;
    // Counting again: no word of a pause.
    const Ran counting = run(kProgram, {"--home", m_root + "/fresh", "--accel", m_accel});
    EXPECT_EQ(counting.out.find("Counting:"), std::string::npos) << counting.out;
}

// A user's outputs follow the umask as a shell's redirection does; the home's files stay private.
TEST_F(RunMessagesTest, outputsFollowTheUmaskAndTheHomesFilesStayPrivate) {
    const std::string track = m_root + "/walk.gpx";
    ASSERT_EQ(run(kTools + "zirezudiz-gpxgen", {"--out", track, "walk:1.4:60"}).status, 0);
    const std::string home = m_root + "/home";
    const std::string shot = m_root + "/shot.png";
    ASSERT_EQ(run(kProgram, {"--home", home, "--accel", m_accel, "--screenshot", shot}).status, 0);
    EXPECT_EQ(modeOf(m_accel), 0644u);
    EXPECT_EQ(modeOf(track), 0644u);
    EXPECT_EQ(modeOf(shot), 0644u);
    EXPECT_EQ(modeOf(m_root + "/shot.txt"), 0644u);
    EXPECT_EQ(modeOf(home + "/Documents/Zirezudiz-Settings.plist"), 0600u);
}

TEST_F(RunMessagesTest, accelgenHelpTellsEverythingNeededToUseIt) {
    expectAFullHelp("zirezudiz-accelgen",
                    {{"SEGMENT",
                      {"walk", "jog", "run", "STEPS_PER_MINUTE above 0 up to 300", "SECONDS from 0 to 604800",
                       "stand::SECONDS"}},
                     {"--out FILE", {"required"}},
                     {"--seed N", {"from 0", "to 4294967295", "default 1"}}},
                    {{"--out", m_root + "/a.csv", "--fast"},
                     {"--out", m_root + "/a.csv", "--seed", "seven"},
                     {"--out", m_root + "/a.csv", "walk:301:10"}});
}

TEST_F(RunMessagesTest, heartgenHelpTellsEverythingNeededToUseIt) {
    expectAFullHelp("zirezudiz-heartgen",
                    {{"--out FILE.wav", {"required"}},
                     {"--bpm N", {"a minute", "from 20 to 300", "default 72"}},
                     {"--seconds S", {"seconds", "up to 3600", "default 60"}},
                     {"--rate HZ", {"samples a second", "from 4000 to 96000", "default 8000"}},
                     {"--noise A", {"fraction of full scale", "from 0 to 1", "default 0.03"}},
                     {"--jitter S", {"seconds", "from 0 to 1", "default 0.02"}},
                     {"--seed N", {"from 0", "to 4294967295", "default 1"}}},
                    {{"--out", m_root + "/a.wav", "--fast"},
                     {"--out", m_root + "/a.wav", "beat"},
                     {"--out", m_root + "/a.wav", "--bpm", "301"},
                     {"--out", m_root + "/a.wav", "--rate", "3999"}});
}

// A script's screenshot writes the screen's text beside its picture, as --screenshot does: what
// `dump` prints of that screen, in a file made as a shell makes it.
TEST_F(RunMessagesTest, aScriptsScreenshotWritesTheScreensTextBesideItsPicture) {
    const std::string script =
        write("shot.script", "wait 1\ntap startButton\nscreenshot " + m_root + "/meter.png\ndump\n");
    const Ran ran = run(kProgram, {"--home", m_root + "/home", "--accel", m_accel, "--script", script,
                                   "--log", m_root + "/run.log"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string text = wholeFile(m_root + "/meter.txt");
    EXPECT_EQ(text.rfind("Window (0,0 320x480)", 0), 0u) << text;
    EXPECT_NE(text.find("startButton"), std::string::npos) << text;
    // The dump right after the screenshot is the first thing the run prints.
    EXPECT_EQ(ran.out.rfind(text, 0), 0u) << ran.out;
    EXPECT_EQ(modeOf(m_root + "/meter.png"), 0644u);
    EXPECT_EQ(modeOf(m_root + "/meter.txt"), 0644u);
}

// The tools name what was wrong, once, on the last line.
TEST_F(RunMessagesTest, toolsNameTheRealProblemOnce) {
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
        int status;
        std::string lastLine;
    };
    const std::string home = m_root + "/days";
    const Case cases[] = {
        {"daygen, no days",
         kDayGen,
         {"--home", home, "--days", "0"},
         2,
         "zirezudiz-daygen: error: --days \"0\": give a whole number from 1 to 3660"},
        {"daygen, days not a number",
         kDayGen,
         {"--home", home, "--days", "abc"},
         2,
         "zirezudiz-daygen: error: --days \"abc\": give a whole number from 1 to 3660"},
        {"daygen, days with a tail",
         kDayGen,
         {"--home", home, "--days", "3x"},
         2,
         "zirezudiz-daygen: error: --days \"3x\": give a whole number from 1 to 3660"},
        {"daygen, month 13",
         kDayGen,
         {"--home", home, "--days", "2", "--today", "2026-13-01"},
         2,
         "zirezudiz-daygen: error: --today \"2026-13-01\": no such day; give yyyy-MM-dd"},
        {"daygen, no home", kDayGen, {"--days", "2"}, 2, "zirezudiz-daygen: error: --home DIR is required"},
        {"accelgen, no folder",
         kTools + "zirezudiz-accelgen",
         {"--out", m_root + "/none/x.csv", "walk:110:10"},
         1,
         "zirezudiz-accelgen: Could not write " + m_root + "/none/x.csv: No such file or directory"},
        {"accelgen, bad segment",
         kTools + "zirezudiz-accelgen",
         {"--out", m_root + "/none/x.csv", "hop:110:10"},
         2,
         "zirezudiz-accelgen: error: bad segment \"hop:110:10\": give walk|jog|run:STEPS_PER_MINUTE:SECONDS "
         "or "
         "stand::SECONDS"},
        {"accelgen, bad seed",
         kTools + "zirezudiz-accelgen",
         {"--seed", "-1", "--out", m_root + "/none/x.csv", "walk:110:10"},
         2,
         "zirezudiz-accelgen: error: --seed \"-1\": give a whole number from 0 to 4294967295"},
        {"accelgen, no segment",
         kTools + "zirezudiz-accelgen",
         {"--out", m_root + "/none/x.csv"},
         2,
         "zirezudiz-accelgen: error: give at least one SEGMENT"},
        {"gpxgen, bad segment",
         kTools + "zirezudiz-gpxgen",
         {"--out", m_root + "/none/x.csv", "walk:fast:10"},
         2,
         "zirezudiz-gpxgen: error: bad segment \"walk:fast:10\": give walk|jog|run:KM_PER_HOUR:SECONDS or "
         "stand::SECONDS"},
        {"gpxgen, bad gap",
         kTools + "zirezudiz-gpxgen",
         {"--gap", "30", "--out", m_root + "/none/x.csv", "walk:5:60"},
         2,
         "zirezudiz-gpxgen: error: --gap \"30\": give T:SECONDS, both in seconds"},
        {"gpxgen, no value",
         kTools + "zirezudiz-gpxgen",
         {"--out"},
         2,
         "zirezudiz-gpxgen: error: --out needs a value after it"},
        {"heartgen, rate out of range",
         kTools + "zirezudiz-heartgen",
         {"--bpm", "400", "--out", m_root + "/none/x.csv"},
         2,
         "zirezudiz-heartgen: error: --bpm \"400\": give a number from 20 to 300"},
        {"heartgen, unknown option",
         kTools + "zirezudiz-heartgen",
         {"--fast", "--out", m_root + "/none/x.csv"},
         2,
         "zirezudiz-heartgen: error: unknown option \"--fast\""},
        {"heartgen, no output",
         kTools + "zirezudiz-heartgen",
         {"--bpm", "60"},
         2,
         "zirezudiz-heartgen: error: --out FILE is required"},
        // The peers: a value that is no port or no time is named, never taken as 0.
        {"socialpeer, port not a number",
         kSocialPeer,
         {"--port", "abc"},
         2,
         "zirezudiz-socialpeer: error: --port \"abc\": give a port number from 0 to 65535 (0: a free one)"},
        {"socialpeer, seconds not a number",
         kSocialPeer,
         {"--port", "0", "--seconds", "abc"},
         2,
         "zirezudiz-socialpeer: error: --seconds \"abc\": give a whole number of seconds from 0 to 604800"},
        {"advertpeer, port beyond 65535",
         kAdvertPeer,
         {"--richmedia-port", "70000"},
         2,
         "zirezudiz-advertpeer: error: --richmedia-port \"70000\": give a port number from 0 to 65535 (0: a "
         "free one)"},
        {"advertpeer, negative seconds",
         kAdvertPeer,
         {"--port", "0", "--seconds", "-5"},
         2,
         "zirezudiz-advertpeer: error: --seconds \"-5\": give a whole number of seconds from 0 to 604800"},
        {"adnetdemo, port not a number",
         kAdNetDemo,
         {"--serve", "--port", "abc"},
         2,
         "zirezudiz-adnetdemo: error: --port \"abc\": give a port number from 0 to 65535 (0: a free one)"},
        {"adnetdemo, seconds not a number",
         kAdNetDemo,
         {"--serve", "--port", "0", "--seconds", "abc"},
         2,
         "zirezudiz-adnetdemo: error: --seconds \"abc\": give a whole number of seconds from 0 to 604800"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = run(c.program, c.arguments);
        EXPECT_EQ(ran.status, c.status);
        ASSERT_FALSE(ran.err.empty());
        EXPECT_EQ(linesOf(ran.err).back(), c.lastLine) << ran.err;
        EXPECT_EQ(ran.err.find(m_root + "/none/x.csv"), ran.err.rfind(m_root + "/none/x.csv")) << ran.err;
        EXPECT_FALSE(fs::exists(home));
    }
}

// Each generator says which file it wrote, first on its line.
TEST_F(RunMessagesTest, theGeneratorsNameTheFileTheyWrote) {
    const std::pair<std::string, std::vector<std::string>> tools[] = {
        {"zirezudiz-accelgen", {"--out", m_root + "/a.csv", "walk:110:10"}},
        {"zirezudiz-gpxgen", {"--out", m_root + "/a.gpx", "walk:5:10"}},
        {"zirezudiz-heartgen", {"--seconds", "2", "--out", m_root + "/a.wav"}},
    };
    for (const auto& [tool, arguments] : tools) {
        SCOPED_TRACE(tool);
        const Ran ran = run(kTools + tool, arguments);
        ASSERT_EQ(ran.status, 0) << ran.err;
        const std::string& file = arguments[arguments.size() - (tool == "zirezudiz-heartgen" ? 1 : 2)];
        EXPECT_EQ(ran.out.rfind(file + ": ", 0), 0u) << ran.out;
        EXPECT_TRUE(fs::is_regular_file(file));
    }
}

// The README's command for the bundled recording makes that very file.
TEST_F(RunMessagesTest, theBundledRecordingIsWhatItsCommandWrites) {
    const std::string out = m_root + "/walk-jog-run-10min.csv";
    const Ran made =
        run(kTools + "zirezudiz-accelgen", {"--seed", "2012", "--out", out, "walk:110:150", "jog:150:120",
                                            "run:170:90", "walk:105:120", "stand::30", "walk:115:90"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string bundled = wholeFile(ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.csv");
    ASSERT_FALSE(bundled.empty());
    EXPECT_TRUE(wholeFile(out) == bundled);
    EXPECT_NE(wholeFile(ZZ_SOURCE_DIR "/README.md")
                  .find("zirezudiz-accelgen --seed 2012 --out samples/walk-jog-run-10min.csv \\\n"
                        "        walk:110:150 jog:150:120 run:170:90 walk:105:120 stand::30 walk:115:90"),
              std::string::npos);
}

// A track as other programs write it, with no accuracy on its points, counts as the phone's own:
// the bundled track without its accuracy extensions stores what it stores with them.
TEST_F(RunMessagesTest, aTrackWithoutAccuraciesCountsAsOneWithThem) {
    const std::string sample = ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.gpx";
    const std::string withThem = wholeFile(sample);
    const std::regex extensions("<extensions>.*?</extensions>");
    ASSERT_TRUE(std::regex_search(withThem, extensions));
    const std::string plain = write("plain.gpx", std::regex_replace(withThem, extensions, ""));
    ASSERT_EQ(wholeFile(plain).find("hacc"), std::string::npos);
    // The day's steps and kilometres, as the report gives them: one day, whatever the hour.
    const std::string pinned = write("pinned.script", kPinnedClock);
    const auto stored = [&](const std::string& track, const std::string& home) {
        const Ran ran = run(kProgram, {"--home", m_root + "/" + home, "--accel",
                                       ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.csv", "--gpx", track,
                                       "--script", pinned});
        EXPECT_EQ(ran.status, 0) << ran.err;
        std::smatch found;
        EXPECT_TRUE(
            std::regex_search(ran.out, found, std::regex("\nSteps: +([0-9]+)\nDistance: +([0-9.]+) km")))
            << ran.out;
        return found.size() == 3 ? std::pair(std::stod(found[1]), std::stod(found[2])) : std::pair(0.0, 0.0);
    };
    const auto [steps, km] = stored(sample, "with");
    const auto [plainSteps, plainKm] = stored(plain, "plain");
    ASSERT_GT(steps, 0.0);
    EXPECT_NEAR(plainSteps, steps, 0.03 * steps);
    EXPECT_NEAR(plainKm, km, 0.03 * km);
}

} // namespace run_messages
