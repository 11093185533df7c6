#pragma once

// A child process a test starts, owned as a file is: it is signalled and waited for only through
// this, so a signal the test sends reaches that child and no other process.
//
//   Child child = Child::start([&] { execute(arguments); }); // in the child: becomes the program
//   Child other = Child::spawn({program, "--flag"}, environment, "out.txt", "err.txt");
//   child.signal(SIGTERM);
//   const int status = child.wait(); // as waitpid gives it
//
// Once waited for, the child's id is free for the system to give to any new process, so signal()
// then sends nothing. A fork that failed gives no child: it is never signalled (kill(-1) would
// reach every process the test may signal) nor waited for (waitpid(-1) would take another child's
// end). A child not yet waited for is killed and waited for as this goes, so a test that stops at
// a failed assertion leaves none running.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

class Child {
public:
    Child() = default;
    // In the parent, what fork() returned: no child when the fork failed.
    explicit Child(pid_t id) : m_id(id > 0 ? id : 0) {}
    // Forks; the child runs `become`, which replaces it with a program or ends it (returning
    // from it ends the child with status 127).
    static Child start(const std::function<void()>& become) {
        const pid_t id = ::fork();
        if (id == 0) {
            become();
            ::_exit(127);
        }
        return Child(id);
    }
    // This process's environment with `set` ("NAME=value" each) in place of the variables of the
    // same names, and without those whose name `dropped` gives true for.
    static std::vector<std::string>
    environmentWith(std::vector<std::string> set, const std::function<bool(std::string_view)>& dropped = {}) {
        const size_t given = set.size();
        for (char** variable = environ; *variable; ++variable) {
            const std::string_view entry(*variable);
            const std::string_view name = entry.substr(0, entry.find('='));
            const bool replaced =
                std::any_of(set.begin(), set.begin() + given, [&](const std::string& other) {
                    return other.size() > name.size() && other.starts_with(name) && other[name.size()] == '=';
                });
            if (!replaced && !(dropped && dropped(name)))
                set.emplace_back(entry);
        }
        return set;
    }
    // Starts arguments[0] with `arguments` and exactly `environment` ("NAME=value" each), its
    // standard input /dev/null, its output and its error into the files named (made or emptied),
    // without copying this process as fork() does (posix_spawn): a test holding a large heap, as a
    // sanitized one does, pays nothing for that at each start. A program that cannot be started
    // gives a child that exited with 127, its reason in the error file, as a shell does.
    static Child spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                       const std::string& out, const std::string& err) {
        std::vector<char*> argv, envp;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        for (const std::string& variable : environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t id = 0;
        const int failed = ::posix_spawn(&id, argv[0], &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        if (failed == 0)
            return Child(id);
        const std::string why = "cannot run " + arguments[0] + ": " + std::strerror(failed) + "\n";
        if (const int file = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600); file >= 0) {
            (void)!::write(file, why.data(), why.size());
            ::close(file);
        }
        Child none;
        none.m_status = 127 << 8; // as waitpid gives an exit with 127
        return none;
    }
    Child(Child&& other) noexcept : m_id(std::exchange(other.m_id, 0)), m_status(other.m_status) {}
    Child& operator=(Child&& other) noexcept {
        if (this != &other) {
            stop();
            m_id = std::exchange(other.m_id, 0);
            m_status = other.m_status;
        }
        return *this;
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // The child's id until it is waited for; 0 after that, and when there is none.
    pid_t id() const { return m_id; }
    // Sends `number` to the child unless it was waited for (one that ended and was not waited for
    // still holds its id, and the signal does nothing); false when nothing was sent.
    bool signal(int number) const { return m_id > 0 && ::kill(m_id, number) == 0; }
    // Whether the child has ended, looked at without waiting for it: wait() still reads how.
    bool hasEnded() const {
        if (m_id == 0)
            return true;
        siginfo_t ended{};
        return ::waitid(P_PID, static_cast<id_t>(m_id), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               ended.si_pid == m_id;
    }
    // The child's status once it has ended (it is then waited for); nothing while it runs.
    std::optional<int> poll() {
        if (m_id == 0)
            return m_status;
        int status = 0;
        const pid_t ended = ::waitpid(m_id, &status, WNOHANG);
        if (ended == 0 || (ended < 0 && errno == EINTR))
            return std::nullopt;
        m_id = 0;
        m_status = ended > 0 ? status : -1;
        return m_status;
    }
    // Waits until the child ends: its status as waitpid gives it, or -1 when there was no child.
    int wait() {
        while (m_id != 0) {
            int status = 0;
            const pid_t ended = ::waitpid(m_id, &status, 0);
            if (ended < 0 && errno == EINTR)
                continue;
            m_id = 0;
            m_status = ended > 0 ? status : -1;
        }
        return m_status;
    }
    // Waits at most `bound` (a bound only a hang reaches): the status, or nothing while it still runs.
    std::optional<int> waitFor(std::chrono::milliseconds bound) {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            if (auto status = poll())
                return status;
            if (std::chrono::steady_clock::now() > end)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Kills the child and waits for it, unless it was waited for.
    void stop() {
        if (m_id == 0)
            return;
        signal(SIGKILL);
        wait();
    }

private:
    pid_t m_id = 0;
    int m_status = -1;
};

// The exit status a shell shows for a wait status: the code a program exited with, or 128 plus
// the signal that ended it; -1 when there was no child.
inline int exitStatus(int waitStatus) {
    if (waitStatus == -1)
        return -1;
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}
