#pragma once

// A child process in which no name lookup is ever answered: it has a network and a mount namespace
// of its own, where /etc/resolv.conf names one server, a loopback UDP socket that reads nothing
// and answers nothing, so a lookup of any name outside /etc/hosts waits out the resolver's
// time-outs (kUnansweredLookupSeconds). Needs root, as the tests run here and in CI.
//
//   const ChildRun run = runWhereLookupsNeverAnswer([] { ...; return 0; }, kExitBound);
//   if (run.skipReason) GTEST_SKIP() << *run.skipReason;
//   EXPECT_TRUE(run.ended); EXPECT_EQ(run.exitStatus, 0);
//
// The child runs `body` and exits with what it returns (std::exit: the process's own exit work
// runs, as at the end of main). A child still running at `boundSeconds` is killed.

#include "tests/platform/foundation/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// A name /etc/hosts does not hold: every lookup of it goes to the silent server.
inline constexpr const char* kUnansweredHost = "zz-unanswered.example.test";
// How long such a lookup waits: the resolver's longest, 30 s a try and five tries.
inline constexpr double kUnansweredLookupSeconds = 150.0;
// A bound on a child that must end without waiting for the lookup: far past what its own work takes
// on a loaded machine running a sanitizer, and well short of the lookup, which only a child that
// waits for it reaches.
inline constexpr double kEndsBeforeTheLookupBound = 90.0;
static_assert(kEndsBeforeTheLookupBound < kUnansweredLookupSeconds);

struct ChildRun {
    std::optional<std::string> skipReason; // the child could not make its lookups unanswered
    bool ended = false;                    // it ended by itself before the bound
    int exitStatus = -1;                   // its exit status, when it ended by exiting
    double seconds = 0;                    // from the fork until it ended or was killed
};

namespace unanswered_lookup {

// Why the calling process (single-threaded) cannot have its lookups unanswered, or nothing once
// they are; the returned socket stays open for the process's life.
inline std::optional<std::string> makeLookupsUnanswered() {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return std::string("no private network namespace (unshare needs root): ") + std::strerror(errno);
    // Nothing mounted here may reach the machine's own /etc.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    char path[] = "/tmp/zz-resolv-XXXXXX";
    const int file = ::mkstemp(path);
    if (file < 0)
        return std::string("cannot write a resolver file: ") + std::strerror(errno);
    // The resolver's longest wait (kUnansweredLookupSeconds).
    const std::string text = "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";
    const bool written = ::write(file, text.data(), text.size()) == ssize_t(text.size());
    ::close(file);
    const bool mounted = written && ::mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    const int mountError = errno;
    ::unlink(path);
    if (!mounted)
        return std::string("cannot put a resolver file on /etc/resolv.conf: ") + std::strerror(mountError);

    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &loopback) == 0;
    loopback.ifr_flags = short(loopback.ifr_flags | IFF_UP);
    up = up && ::ioctl(control, SIOCSIFFLAGS, &loopback) == 0;
    if (control >= 0)
        ::close(control);
    if (!up)
        return std::string("cannot bring the loopback interface up: ") + std::strerror(errno);

    const int server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::string("cannot bind the silent name server: ") + std::strerror(errno);
    return std::nullopt;
}

} // namespace unanswered_lookup

inline ChildRun runWhereLookupsNeverAnswer(const std::function<int()>& body, double boundSeconds) {
    ChildRun run;
    int reasons[2];
    if (::pipe2(reasons, O_CLOEXEC) != 0) {
        run.skipReason = "no pipe";
        return run;
    }
    const auto start = std::chrono::steady_clock::now();
    Child child = Child::start([&] {
        ::close(reasons[0]);
        if (auto reason = unanswered_lookup::makeLookupsUnanswered()) {
            (void)!::write(reasons[1], reason->data(), reason->size());
            ::_exit(0);
        }
        ::close(reasons[1]);
        std::exit(body());
    });
    ::close(reasons[1]);
    if (child.id() == 0) {
        ::close(reasons[0]);
        run.skipReason = "no child process";
        return run;
    }
    const auto bound =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(boundSeconds));
    std::optional<int> ended = child.waitFor(bound);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ended = ended.has_value();
    child.stop();
    const int status = child.wait();
    char text[512];
    const ssize_t length = ::read(reasons[0], text, sizeof text);
    ::close(reasons[0]);
    if (length > 0)
        run.skipReason = std::string(text, size_t(length));
    if (run.ended && WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    return run;
}
