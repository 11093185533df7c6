// Every journal step of a small run, in turn, meets a fault, through the built program: the N-th
// step's record fails to reach the disk (no room, an I/O error) or the process is killed once it is
// there, for N = 1, 2, ... until a run ends without reaching N. After each, and after the next
// start's recovery, the home is the one before the run (a failed or killed run) or that run's
// result (one that ended well), the failure is named, and nothing outside the home changed.

#include "platform/device/tools/AccelGenerator.h"
#include "tests/engine/run/HomeContents.h"
#include "tests/engine/run/ProgramRun.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fault_sweep_test {

namespace fs = std::filesystem;

class RunFaultSweepTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = makeTemporaryFolder("zz-sweep");
        ASSERT_FALSE(m_root.empty());
        // A short walk: few autosaves, so few journal steps.
        m_accel = m_root + "/walk.csv";
        ASSERT_TRUE(writeWalk(m_accel, 5, 15.0));
        m_failing = m_root + "/failing.script";
        std::ofstream(m_failing) << "wait 2\ntap noSuchButton\n";
        m_early = m_root + "/early.script";
        std::ofstream(m_early) << "tap noSuchButton\n";
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Runs the program on `home`, each child with its own output files, bounded; `hook` is a test
    // hook's variable and its value ("ZIREZUDIZ_TEST_FAULT=3:KILL").
    Outcome run(const std::string& home, std::vector<std::string> extra = {}, const std::string& hook = "") {
        std::vector<std::string> all{kProgram, "--home", home, "--accel", m_accel};
        all.insert(all.end(), extra.begin(), extra.end());
        const std::string out = m_root + "/out-" + std::to_string(++m_runs);
        const std::string err = out + ".err";
        // Everything the child needs is made before the fork: another thread may hold the
        // allocator's lock at that moment.
        std::vector<std::string> environment{"TZ=UTC"};
        if (!hook.empty())
            environment.push_back(hook);
        for (char** variable = environ; *variable; ++variable)
            if (!std::string_view(*variable).starts_with("TZ=") &&
                !std::string_view(*variable).starts_with("ZIREZUDIZ_TEST_"))
                environment.emplace_back(*variable);
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        Child child = Child::start([&] {
            ::dup2(::open("/dev/null", O_RDONLY), 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            ::execve(argv[0], argv.data(), envp.data());
        });
        Outcome outcome;
        if (!child.waitFor(std::chrono::minutes(3))) {
            child.stop();
            ADD_FAILURE() << "the run on " << home << " (" << hook << ") did not end within 3 minutes";
        }
        outcome.status = exitStatus(child.wait());
        outcome.out = slurp(out);
        outcome.err = slurp(err);
        fs::remove(out);
        fs::remove(err);
        return outcome;
    }

    std::string m_root;
    std::string m_accel;
    std::string m_failing;
    std::string m_early;
    std::atomic<int> m_runs{0};
};

// The homes of the table, each in a folder of its own with a folder beside it that no run may
// touch; `make` sets one up in `folder` before its earlier run, with `shared` a folder of its own
// elsewhere. A stale temporary of the atomic writer lies in each: a run removes it through the journal.
struct HomeKind {
    const char* name;
    std::function<void(const std::string& folder, const std::string& shared)> make;
};

const HomeKind kHomes[] = {
    {"a used home",
     [](const std::string& folder, const std::string&) {
         fs::create_directories(folder + "/h/Documents");
         std::ofstream(folder + "/h/Documents/draft.tmp-ab12CD") << "a temporary a killed run left";
     }},
    // On another file system where there is one: its files are kept as copies, not links, and a
    // rollback's put-back of a copy is a step a second rollback must see done.
    {"a home whose Documents links to a folder elsewhere",
     [](const std::string& folder, const std::string& shared) {
         fs::create_directories(folder + "/h");
         fs::create_symlink(shared, folder + "/h/Documents");
         std::ofstream(shared + "/draft.tmp-ab12CD") << "a temporary a killed run left";
     }},
};

// What the N-th step meets. CI turns through them step by step, so that every step meets one
// and each fault meets every third step; ZIREZUDIZ_SWEEP_EVERY_FAULT=1 gives every step all three,
// and sweeps every run on every home (scripts/fault-sweep).
const char* const kFaults[] = {"KILL", "ENOSPC", "EIO"};

// The sweeps, each on a home of its own: a succeeding run and a failing one (its rollback's steps
// are journal steps too).
struct Sweep {
    const HomeKind* kind;
    bool failing;
    bool always; // in CI's sweep too
};

const Sweep kSweeps[] = {
    {&kHomes[0], false, true},
    {&kHomes[0], true, true},
    {&kHomes[1], false, false},
    {&kHomes[1], true, true},
};

TEST_F(RunFaultSweepTest, everyJournalStepMeetsAFaultInTurn) {
    const bool everyFault = std::getenv("ZIREZUDIZ_SWEEP_EVERY_FAULT") != nullptr;
    // Side by side, each by a thread of its own.
    auto sweepHome = [&](const Sweep& sweep, const std::string& folder, const std::string& shared) {
        const HomeKind& kind = *sweep.kind;
        const bool failing = sweep.failing;
        SCOPED_TRACE(kind.name);
        const std::string home = folder + "/h";
        fs::create_directories(folder + "/outside");
        std::ofstream(folder + "/outside/precious.txt") << "another program's file";
        kind.make(folder, shared);
        // Everything in the folder and in the shared one.
        auto contents = [&] {
            auto found = homeContents(folder);
            for (const auto& [path, what] : homeContents(shared))
                found["shared/" + path] = what;
            return found;
        };
        const Outcome first = run(home);
        ASSERT_EQ(first.status, 0) << first.err;
        const long steps = reportedSteps(first.out);
        ASSERT_GT(steps, 0) << first.out;
        const auto before = contents();
        // The folders as they are now, kept beside them, put back before each faulted run.
        const std::pair<std::string, std::string> folders[] = {{folder, folder + ".kept"},
                                                               {shared, shared + ".kept"}};
        for (const auto& [now, kept] : folders)
            fs::copy(now, kept, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        auto restore = [&] {
            for (const auto& [now, kept] : folders) {
                fs::remove_all(now);
                fs::copy(kept, now, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            }
        };
        bool copyTried = false;
        {
            SCOPED_TRACE(failing ? "a failing run" : "a succeeding run");
            const std::vector<std::string> extra =
                failing ? std::vector<std::string>{"--script", m_failing} : std::vector<std::string>{};
            bool reached = true;
            long n = 1;
            for (; reached; ++n) {
                for (size_t f = 0; f < std::size(kFaults) && reached; ++f) {
                    const std::string fault = kFaults[(n + f) % std::size(kFaults)];
                    if (!everyFault && f > 0)
                        break;
                    SCOPED_TRACE(fault + " at journal step " + std::to_string(n));
                    restore();
                    const Outcome faulted =
                        run(home, extra, "ZIREZUDIZ_TEST_FAULT=" + std::to_string(n) + ":" + fault);
                    const bool named = faulted.err.find("could not be written (") != std::string::npos ||
                                       faulted.err.find("cannot record ") != std::string::npos;
                    reached = fault == "KILL" ? faulted.status == 128 + SIGKILL : named;
                    if (!reached) {
                        // The run ended without reaching the step: as it does with no fault.
                        EXPECT_EQ(faulted.status, failing ? 1 : 0) << faulted.err;
                        if (failing) {
                            EXPECT_EQ(contents(), before);
                        } else {
                            EXPECT_EQ(reportedSteps(faulted.out), 2 * steps) << faulted.out;
                        }
                        break;
                    }
                    if (fault != "KILL") {
                        EXPECT_EQ(faulted.status, 1) << faulted.err;
                        const std::string why =
                            fault == "ENOSPC" ? "No space left on device" : "Input/output error";
                        EXPECT_NE(faulted.err.find(why), std::string::npos) << faulted.err;
                        EXPECT_NE(faulted.err.find(home + "/.zirezudiz-snapshot/journal"), std::string::npos)
                            << faulted.err;
                    }
                    const bool left = fs::exists(home + "/.zirezudiz-snapshot");
                    if (!left) {
                        EXPECT_EQ(contents(), before);
                    }
                    if (left && !copyTried && &kind == kHomes && failing) {
                        // A copy of the home taken now (a backup, a sync) holds the journal too: a
                        // run on the copy is refused and changes neither.
                        copyTried = true;
                        const std::string copy = folder + "/copy";
                        fs::copy(home, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
                        const auto withCopy = contents();
                        const Outcome onCopy = run(copy, {"--script", m_early});
                        EXPECT_EQ(onCopy.status, 1) << onCopy.err;
                        EXPECT_NE(onCopy.err.find("nothing in it was undone"), std::string::npos)
                            << onCopy.err;
                        EXPECT_EQ(contents(), withCopy);
                        fs::remove_all(copy);
                    }
                    if (!left)
                        continue;
                    // The next start undoes what is left, and fails at once on its script.
                    const Outcome next = run(home, {"--script", m_early});
                    EXPECT_EQ(next.status, 1) << next.err;
                    EXPECT_NE(next.err.find("no target noSuchButton"), std::string::npos) << next.err;
                    EXPECT_EQ(next.err.find("was changed by another program"), std::string::npos) << next.err;
                    EXPECT_EQ(contents(), before);
                    if (::testing::Test::HasFailure())
                        return;
                }
            }
            // A run makes at least its day's and its settings' records.
            EXPECT_GT(n, 6);
        }
        EXPECT_TRUE(copyTried || &kind != kHomes || !failing);
    };
    // The shared folders: on another file system (a RAM disk) where there is one.
    std::string elsewhere = makeTemporaryFolder("/dev/shm/zz-sweep");
    if (struct stat a{}, b{}; elsewhere.empty() || ::stat(elsewhere.c_str(), &a) != 0 ||
                              ::stat(m_root.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
        fs::remove_all(elsewhere);
        elsewhere = m_root + "/elsewhere";
        fs::create_directories(elsewhere);
    }
    std::vector<std::thread> sweeps;
    for (const Sweep& sweep : kSweeps) {
        if (!sweep.always && !everyFault)
            continue;
        const std::string name = std::to_string(&sweep - kSweeps);
        fs::create_directories(elsewhere + "/" + name);
        sweeps.emplace_back(sweepHome, std::cref(sweep), m_root + "/" + name, elsewhere + "/" + name);
    }
    for (std::thread& sweep : sweeps)
        sweep.join();
    fs::remove_all(elsewhere);
}

// A recovery killed at any of its steps, the one after it kept the earlier version of a file
// another program changed since included, is finished by the next start: the other program's file
// stays, the earlier version is kept once, and the home can be used.
TEST_F(RunFaultSweepTest, aRecoveryCutShortAfterKeepingAnotherProgramsChangeIsFinished) {
    const std::string home = m_root + "/h";
    auto dayIn = [&] {
        for (const auto& entry : fs::directory_iterator(home + "/Documents"))
            if (entry.path().extension() == ".day-archive")
                return entry.path().string();
        return std::string();
    };
    bool reached = true;
    for (long n = 1; reached; ++n) {
        SCOPED_TRACE("the recovery killed at its step " + std::to_string(n));
        fs::remove_all(home);
        ASSERT_EQ(run(home).status, 0);
        const std::string day = dayIn();
        ASSERT_FALSE(day.empty());
        const std::string stored = slurp(day);
        // Killed once it has written its day and its settings (its usage session's file comes first):
        // the recovery puts the settings back after it keeps the day's earlier version.
        ASSERT_EQ(run(home, {}, "ZIREZUDIZ_TEST_KILL_AT=W4").status, 128 + SIGKILL);
        std::ofstream(day + ".new") << "another program's day";
        fs::rename(day + ".new", day);
        const Outcome recovering =
            run(home, {"--script", m_early}, "ZIREZUDIZ_TEST_FAULT=" + std::to_string(n) + ":KILL");
        // Its steps after the recovery are the sweep's: they are not swept again.
        reached = recovering.status == 128 + SIGKILL &&
                  recovering.err.find("A run that did not finish was undone") == std::string::npos;
        const Outcome next = run(home, {"--script", m_early});
        EXPECT_EQ(next.status, 1) << next.err;
        EXPECT_NE(next.err.find("no target noSuchButton"), std::string::npos) << next.err;
        EXPECT_EQ(slurp(day), "another program's day");
        EXPECT_FALSE(fs::exists(home + "/.zirezudiz-snapshot"));
        int kept = 0;
        for (const auto& entry : fs::recursive_directory_iterator(home + "/.zirezudiz-earlier"))
            kept += entry.is_regular_file() && slurp(entry.path()) == stored;
        EXPECT_EQ(kept, 1);
        ASSERT_FALSE(::testing::Test::HasFailure());
    }
}

} // namespace fault_sweep_test
