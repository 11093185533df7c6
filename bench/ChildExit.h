#pragma once

// How long leaving takes: a child process runs `start`, which leaves work under way, and then
// `leave` (what the application does as it ends, such as telling its parts it terminates) and
// exit(0), as the application does at the end of main. The result is the real seconds from the
// start of `leave` until the child has ended, or a negative number when no child could be started.
// `exitStatus`, when given, receives the child's exit status (-1 when it did not exit).

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

inline double secondsToLeave(const std::function<void()>& start, const std::function<void()>& leave = {},
                             int* exitStatus = nullptr) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1.0;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return -1.0;
    }
    if (child == 0) {
        start();
        (void)!::write(ready[1], "x", 1);
        if (leave)
            leave();
        std::exit(0);
    }
    char byte;
    (void)!::read(ready[0], &byte, 1);
    const auto before = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(child, &status, 0);
    if (exitStatus)
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(ready[0]);
    ::close(ready[1]);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
}
