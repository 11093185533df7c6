// The built programs run as a user runs them: from any folder, as child processes.

#include "platform/device/tools/AccelGenerator.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <regex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string kProgram = ZZ_BINARY_DIR "/engine/run/zirezudiz";
const std::string kTools = ZZ_BINARY_DIR "/platform/device/tools/";

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t occurrences(const std::string& text, const std::string& fragment) {
    size_t count = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++count;
    return count;
}

// In a child: becomes the program arguments[0] with its arguments.
[[noreturn]] void execute(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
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
    pid_t start(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& input = "/dev/null") {
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const std::string out = m_root + "/out.txt";
        const std::string err = m_root + "/err.txt";
        const pid_t child = ::fork();
        if (child == 0) {
            // The program must not rely on the folder it is started in.
            if (::chdir(m_root.c_str()) != 0)
                ::_exit(126);
            const int in = ::open(input.c_str(), O_RDONLY);
            ::dup2(in, 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            execute(all);
        }
        return child;
    }
    Outcome finish(pid_t child) {
        Outcome outcome;
        int status = 0;
        ::waitpid(child, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = slurp(m_root + "/out.txt");
        outcome.err = slurp(m_root + "/err.txt");
        return outcome;
    }
    Outcome run(const std::string& program, const std::vector<std::string>& arguments) {
        return finish(start(program, arguments));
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
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string message; // on standard error, once
    };
    const Case cases[] = {
        {"help", {"--help"}, 0, ""},
        {"version", {"--version"}, 0, ""},
        {"no recording", {"--home", m_root + "/h"}, 2, "zirezudiz: --accel FILE is required"},
        {"unknown option",
         {"--accel", m_accel, "--fast"},
         2,
         "zirezudiz: unknown or incomplete option \"--fast\""},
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = run(kProgram, c.arguments);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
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
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) {
        SCOPED_TRACE(signal);
        const std::string home = m_root + "/home-" + std::to_string(signal);
        const std::string script = m_root + "/long.script";
        std::ofstream(script) << "wait 3600\n";
        const pid_t child =
            start(kProgram, {"--home", home, "--accel", m_accel, "--real-time", "--script", script});
        // The lock file appears once the run holds its home, after the signals are taken over.
        int status = 0;
        pid_t ended = 0;
        while (!fs::exists(home + "/.zirezudiz.lock") && (ended = ::waitpid(child, &status, WNOHANG)) == 0)
            std::this_thread::yield();
        ASSERT_EQ(ended, 0) << "the run ended before it was signalled: " << slurp(m_root + "/err.txt");
        ::kill(child, signal);
        auto outcome = finish(child);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out.rfind("Interrupted:", 0), 0u) << outcome.out;
        EXPECT_NE(outcome.out.find("Steps:"), std::string::npos);
        EXPECT_TRUE(fs::exists(home + "/Documents/Zirezudiz-Settings.plist"));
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
        const pid_t child = start(kProgram, {"--home", home, "--accel", m_accel, "--script", "-"}, fifo);
        // The signals are taken over once the watcher thread runs beside the main one.
        const std::string tasks = "/proc/" + std::to_string(child) + "/task";
        std::error_code error;
        auto threads = [&] {
            return std::distance(fs::directory_iterator(tasks, error), fs::directory_iterator());
        };
        int status = 0;
        pid_t ended = 0;
        while (threads() < 2 && (ended = ::waitpid(child, &status, WNOHANG)) == 0)
            std::this_thread::yield();
        ASSERT_EQ(ended, 0) << slurp(m_root + "/err.txt");
        ::kill(child, signal);
        auto outcome = finish(child);
        ::close(writer);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "zirezudiz: stopped while reading standard input; nothing was written\n");
        EXPECT_FALSE(fs::exists(home));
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

// The first line of a program that prints it within a bound only a hang reaches, and the
// program's id; the program goes on writing into a pipe nobody reads, so it is stopped soon.
std::pair<pid_t, std::string> startForItsFirstLine(const std::string& program,
                                                   std::vector<std::string> arguments) {
    int out[2];
    if (::pipe(out) != 0)
        return {-1, ""};
    arguments.insert(arguments.begin(), program);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(::open("/dev/null", O_WRONLY), 2);
        execute(arguments);
    }
    ::close(out[1]);
    std::string line;
    pollfd readable{out[0], POLLIN, 0};
    char c = 0;
    while (::poll(&readable, 1, 60'000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    return {child, line};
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
        ASSERT_GT(first, 0);
        const std::vector<std::string> ports = portsIn(line);
        EXPECT_EQ(ports.size(), peer.portOptions.size()) << line;
        for (size_t i = 0; i < ports.size(); ++i) {
            SCOPED_TRACE(peer.portOptions[i]);
            EXPECT_NE(ports[i], "0") << line;
            // Were the port shared, this one would serve its 30 s and end well.
            auto second = run(path, withPorts(i, ports[i], "30"));
            EXPECT_EQ(second.status, 1) << second.out << second.err;
            EXPECT_NE(second.err.find("cannot listen on 127.0.0.1:" + ports[i] + ":"), std::string::npos)
                << second.err;
        }
        ::kill(first, SIGTERM);
        ::waitpid(first, nullptr, 0);
    }
}

} // namespace
