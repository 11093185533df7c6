#include "engine/run/Interruption.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's write end, for the handler; -1 when no Interruption lives.
volatile sig_atomic_t g_writeEnd = -1;
int g_pipe[2] = {-1, -1};
// Ctrl-C, kill, a closed terminal, and the user signals, whose default would end the run without
// saving the day: each ends it as quitting does. SIGQUIT keeps its default, the way out that
// leaves a core to look at.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2};
constexpr char kSignal = 's';
constexpr char kQuit = 'q';

extern "C" void onSignal(int) {
    const int saved = errno;
    if (g_writeEnd >= 0) {
        const char byte = kSignal;
        [[maybe_unused]] auto written = ::write(g_writeEnd, &byte, 1);
    }
    errno = saved;
}

} // namespace

Interruption::Interruption(std::function<void()> onSignalCall) : m_onSignal(std::move(onSignalCall)) {
    if (::pipe2(g_pipe, O_CLOEXEC) != 0)
        return;
    g_writeEnd = g_pipe[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int each : kSignals)
        ::sigaction(each, &action, nullptr);
    m_watcher = std::thread([this] { watch(); });
}

Interruption::~Interruption() {
    if (!m_watcher.joinable())
        return;
    // Ignored, not put back to their default: the process ends after this, and one that came between
    // here and the exit would end it by the signal, the run's report printed and its exit status lost.
    for (int each : kSignals)
        ::signal(each, SIG_IGN);
    const char byte = kQuit;
    while (::write(g_pipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
    m_watcher.join();
    g_writeEnd = -1;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
}

void Interruption::watch() {
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(g_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == kQuit)
            return;
        m_onSignal();
    }
}
