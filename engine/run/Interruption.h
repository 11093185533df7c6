#pragma once

// Ctrl-C and kill, turned into an ordinary request: while an Interruption lives, SIGINT, SIGTERM,
// SIGHUP, SIGUSR1 and SIGUSR2 no longer end the process; the handler only writes a byte to a pipe, and a
// watcher thread hands `onSignal` the news outside the signal's context (it must be safe to call from another
// thread: setting an atomic flag and posting to the main run loop are). When it goes, those signals are
// ignored for the rest of the process: by then the run is over and reported, and a Ctrl-C in its last
// moments has nothing left to end (the default would end the process by the signal, with no exit status
// of the run's). main() holds it to the end.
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
