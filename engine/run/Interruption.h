#pragma once

// Ctrl-C and kill, turned into an ordinary request: while an Interruption lives, SIGINT, SIGTERM,
// SIGHUP, SIGUSR1 and SIGUSR2 no longer end the process; the handler only writes a byte to a pipe, and a
// watcher thread hands `onSignal` the news outside the signal's context (it must be safe to call from another
// thread: setting an atomic flag and posting to the main run loop are). The previous handlers come back when
// it goes.
//
//   Interruption interruption([] { RunCommand::requestStop(); });

#include <functional>
#include <thread>

class Interruption {
public:
    explicit Interruption(std::function<void()> onSignal);
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

private:
    void watch();

    std::function<void()> m_onSignal;
    std::thread m_watcher;
};
