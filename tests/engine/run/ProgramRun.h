#pragma once

// Running a built program as a child process, as a user runs it: what it said and how it ended.

#include "platform/device/tools/AccelGenerator.h"
#include "tests/engine/run/FileFlags.h"
#include "tests/platform/foundation/ChildProcess.h"
#include "tests/platform/foundation/WholeFile.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The program the end-to-end tests run.
inline const std::string kProgram = ZZ_BINARY_DIR "/engine/run/zirezudiz";

// The date the tests' runs are pinned to with a script's first line, well away from midnight. A run
// replays its recording from the wall clock's now, so a test that took the date from the wall clock
// would look under one date for a day stored under another when local midnight falls during it.
inline const std::string kPinnedDay = "2026-06-10";
inline const std::string kPinnedClock = "clock " + kPinnedDay + " 12:00\n";
inline const std::string kPinnedDayFile = kPinnedDay + ".day-archive";

// The day's steps a run's report gives, or -1.
inline long reportedSteps(const std::string& out) {
    const size_t at = out.find("Steps:");
    return at == std::string::npos ? -1 : std::stol(out.substr(at + 6));
}

// A recording of that many seconds of walking, written to path; false when it could not be.
inline bool writeWalk(const std::string& path, unsigned seed, double seconds) {
    platform::AccelGenerator generator(seed);
    generator.add({platform::AccelGenerator::Kind::walk, 110.0, seconds});
    return generator.recording().write(path).ok();
}

// In a child: becomes the program arguments[0] with its arguments.
[[noreturn]] inline void execute(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    // On the child's standard error: a test that sees status 127 then says why.
    const std::string why = "cannot run " + arguments[0] + ": " + std::strerror(errno) + "\n";
    (void)!::write(2, why.data(), why.size());
    ::_exit(127);
}

// Programs started as children, each with output and error files of its own, so that two at once
// never write over each other's words.
//
//   Children children(folder);
//   Child first = children.start({program, "--home", ...});
//   const Outcome outcome = children.finish(first);
class Children {
public:
    explicit Children(std::string folder) : m_folder(std::move(folder)) {}

    // The child has this process's environment with `environment` set over it.
    Child start(const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        const std::string name = m_folder + "/child-" + std::to_string(++m_started);
        std::vector<std::string> variables;
        for (const auto& [key, value] : environment)
            variables.push_back(key + "=" + value);
        Child child = Child::spawn(arguments, Child::environmentWith(std::move(variables)), name + ".out",
                                   name + ".err");
        m_names[child.id()] = name;
        return child;
    }
    Outcome finish(Child& child) {
        const std::string name = nameOf(child);
        m_names.erase(child.id());
        Outcome outcome;
        outcome.status = exitStatus(child.wait());
        outcome.out = wholeFile(name + ".out");
        outcome.err = wholeFile(name + ".err");
        return outcome;
    }
    Outcome run(std::vector<std::string> arguments,
                const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        Child child = start(std::move(arguments), environment);
        return finish(child);
    }
    // What the child has written to its standard error so far.
    std::string errorSoFar(const Child& child) const { return wholeFile(nameOf(child) + ".err"); }

private:
    // The start of its output files' names: those of a child that was never started name none.
    std::string nameOf(const Child& child) const {
        const auto named = m_names.find(child.id());
        return named == m_names.end() ? m_folder + "/no-child" : named->second;
    }

    std::string m_folder;
    int m_started = 0;
    std::map<pid_t, std::string> m_names;
};

// Waits (bounded, two minutes) until `ready` holds while `child` runs; false when it ended first.
inline bool whileRunning(const Child& child, const std::function<bool()>& ready) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < bound) {
        if (ready())
            return true;
        if (child.hasEnded())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A running child held still (SIGSTOP) while this lives, and let go on (SIGCONT) as it ends: what
// the test compares before and after another program's work then changes only by that work, however
// long the work takes. A run going on in real time writes again at its own moments (its autosave);
// held, it writes nothing, and keeps the locks it holds.
class Held {
public:
    explicit Held(const Child& child) : m_child(child) {
        if (!m_child.signal(SIGSTOP))
            return;
        // The stop is taken by each of the child's threads as it next runs: wait until all have
        // (or until it ended), without reaping it.
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(m_child.id()), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {
        }
    }
    ~Held() { m_child.signal(SIGCONT); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    const Child& m_child;
};

// A folder mounted at a second path (a bind mount) while this lives; made() is false where that
// cannot be done (it takes the superuser), and the test then skips what needs it.
class BindMount {
public:
    BindMount(const std::string& folder, std::string at) : m_at(std::move(at)) {
        m_made = ::mount(folder.c_str(), m_at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (m_made)
            ::umount2(m_at.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool made() const { return m_made; }

private:
    std::string m_at;
    bool m_made = false;
};
