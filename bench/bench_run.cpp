// The whole application on a day of recordings, as a user runs it: `zirezudiz --home H --accel
// 24h.csv [--gpx 24h.gpx]`, in a child process. The recordings are made by the generator programs
// in a temporary folder first. Reports how many times faster than real time the day replays and
// the child's peak resident memory, which must not grow with the recording's length. On a busy
// machine the wall time says little: the figure from the child's processor time is reported too.
// The child's own count of its autosaves and the steady time they took on the application's thread
// (its diagnostic line "Autosaves: N in S s; writer thread: F files in R rounds, W s") is reported
// as well, with the time its writer thread spent flushing the files to disk. Each run is made twice: with the
// home on the temporary folder's disk, and with it in memory (/dev/shm), which tells the cost of flushing to
// disk apart from the processor's.

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr double kDaySeconds = 86400.0;

struct Child {
    int status = -1;
    double seconds = 0.0;
    double cpuSeconds = 0.0; // user and system: what the wall time comes to on an idle machine
    long peakKilobytes = 0;
    double autosaves = 0.0;
    double autosaveSeconds = 0.0;
    double writerFiles = 0.0;
    double writerSeconds = 0.0;
};

// The child's "Autosaves: N in S s" line, if it wrote one.
void readAutosaves(const std::string& errorPath, Child& child) {
    std::ifstream in(errorPath);
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long saves = 0;
        double seconds = 0.0;
        unsigned long long files = 0;
        unsigned long long rounds = 0;
        double writing = 0.0;
        const int read = std::sscanf(
            line.c_str(), "Autosaves: %llu in %lf s; writer thread: %llu files in %llu rounds, %lf s", &saves,
            &seconds, &files, &rounds, &writing);
        if (read >= 2) {
            child.autosaves = static_cast<double>(saves);
            child.autosaveSeconds = seconds;
        }
        if (read == 5) {
            child.writerFiles = static_cast<double>(files);
            child.writerSeconds = writing;
        }
    }
}

// Runs a program with its output thrown away (its diagnostics kept in `errorPath` when given); the
// working folder is the source tree, where the resource bundle is found.
Child spawn(const std::vector<std::string>& arguments, const std::string& errorPath = "/dev/null") {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, ZZ_SOURCE_DIR);
    Child child;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }
    posix_spawn_file_actions_destroy(&actions);
    struct rusage usage {};
    if (::wait4(pid, &child.status, 0, &usage) != pid)
        return child;
    child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    child.peakKilobytes = usage.ru_maxrss;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    child.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (errorPath != "/dev/null")
        readAutosaves(errorPath, child);
    return child;
}

class Recordings {
public:
    Recordings() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zz-bench-run-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;
        // Not every machine has a memory file system there: the in-memory runs are then skipped.
        if (std::string memory = "/dev/shm/zz-bench-run-XXXXXX"; ::mkdtemp(memory.data()))
            m_memoryRoot = memory;
        // A day of walking, jogging and running, the track at 1 Hz along it.
        const Child accel = spawn({ZZ_ACCELGEN, "--out", accelPath(), "walk:110:28800", "jog:160:14400",
                                   "walk:100:14400", "run:175:7200", "walk:100:21600"});
        const Child gpx = spawn({ZZ_GPXGEN, "--out", gpxPath(), "walk:5:28800", "jog:9:14400", "walk:5:14400",
                                 "run:12:7200", "walk:5:21600"});
        if (accel.status != 0 || gpx.status != 0)
            std::abort();
    }
    ~Recordings() {
        std::filesystem::remove_all(m_root);
        if (!m_memoryRoot.empty())
            std::filesystem::remove_all(m_memoryRoot);
    }
    bool hasMemoryHome() const { return !m_memoryRoot.empty(); }
    std::string accelPath() const { return m_root + "/24h.csv"; }
    std::string gpxPath() const { return m_root + "/24h.gpx"; }
    std::string home(bool inMemory) const { return (inMemory ? m_memoryRoot : m_root) + "/home"; }
    std::string diagnostics() const { return m_root + "/stderr.txt"; }

private:
    std::string m_root;
    std::string m_memoryRoot;
};

const Recordings& recordings() {
    static const Recordings made;
    return made;
}

void runDay(benchmark::State& state, bool withTrack, bool inMemory) {
    const Recordings& made = recordings();
    if (inMemory && !made.hasMemoryHome()) {
        state.SkipWithError("no /dev/shm on this machine");
        return;
    }
    Child child;
    for (auto _ : state) {
        const std::string home = made.home(inMemory);
        std::filesystem::remove_all(home);
        std::vector<std::string> arguments{ZZ_RUN, "--home", home, "--accel", made.accelPath()};
        if (withTrack) {
            arguments.push_back("--gpx");
            arguments.push_back(made.gpxPath());
        }
        child = spawn(arguments, made.diagnostics());
        if (child.status != 0) {
            state.SkipWithError("the run failed");
            return;
        }
        state.SetIterationTime(child.seconds);
    }
    state.counters["times_real_time"] = kDaySeconds / child.seconds;
    state.counters["times_real_time_cpu"] = kDaySeconds / child.cpuSeconds;
    state.counters["peak_rss_MB"] = static_cast<double>(child.peakKilobytes) / 1024.0;
    state.counters["autosaves"] = child.autosaves;
    state.counters["autosave_s_total"] = child.autosaveSeconds;
    state.counters["writer_files"] = child.writerFiles;
    state.counters["writer_s_total"] = child.writerSeconds;
    std::filesystem::remove_all(made.home(inMemory));
}

void BM_DayOfSteps(benchmark::State& state) {
    runDay(state, false, false);
}
void BM_DayOfStepsAndTrack(benchmark::State& state) {
    runDay(state, true, false);
}
void BM_DayOfStepsHomeInMemory(benchmark::State& state) {
    runDay(state, false, true);
}
void BM_DayOfStepsAndTrackHomeInMemory(benchmark::State& state) {
    runDay(state, true, true);
}
// One child run is one iteration; five of them give the spread.
void oneDayRuns(benchmark::internal::Benchmark* run) {
    run->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_DayOfSteps)->Apply(oneDayRuns);
BENCHMARK(BM_DayOfStepsAndTrack)->Apply(oneDayRuns);
BENCHMARK(BM_DayOfStepsHomeInMemory)->Apply(oneDayRuns);
BENCHMARK(BM_DayOfStepsAndTrackHomeInMemory)->Apply(oneDayRuns);

} // namespace
