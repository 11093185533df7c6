// A program that starts the crash notifier in the home folder it is given and then really dies
// the way its second argument says. The crash tests run it as a child process.
//
//   crash_helper HOME BUNDLE MODE

#include "diagnostics/crash/CRNotifier.h"
#include "diagnostics/crash/CRNotifierState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

// Kept out of line and with external names (the program exports them), so that the stack shows
// frames of this executable by name.
// A page nobody may touch (set up in main): writing there is a bad access without being a null
// dereference, which the undefined-behaviour checker would stop first.
int* volatile g_nowhere = nullptr;

__attribute__((noinline)) void touchBadMemory() {
    *g_nowhere = 1;
}

__attribute__((noinline)) void touchPastTheEndOfAMappedFile(const std::string& home) {
    const std::string path = home + "/short-file";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, 16) != 0)
        std::exit(3);
    auto* bytes = static_cast<volatile char*>(mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (bytes == MAP_FAILED)
        std::exit(3);
    bytes[4096] = 1; // a page the file does not reach: a bus error
}

namespace {

// Not exported: only the program's full symbol table has its name.
__attribute__((noinline)) void touchBadMemoryInAFileLocalFunction() {
    *g_nowhere = 2;
}

} // namespace

// Called through pointers the compiler cannot see through, so that neither call becomes a jump
// and the caller's frame stays on the stack.
void (*volatile g_abort)() = std::abort;
int (*volatile g_raise)(int) = raise;
volatile int g_after = 0;

__attribute__((noinline)) void abortNow() {
    g_abort();
    g_after = 1;
}

__attribute__((noinline)) void raiseFloatingPointSignal() {
    g_raise(SIGFPE);
    g_after = 2;
}

[[noreturn]] __attribute__((noinline)) void throwUncaught() {
    throw std::runtime_error("the reason <of> it & all");
}

#ifndef ZZ_VERSION
#define ZZ_VERSION "0"
#endif

namespace {

const char* const kModes[] = {"segv",
                              "segv-in-a-file-local-function",
                              "abort",
                              "exception",
                              "bus",
                              "fpe",
                              "worker-exception",
                              "segv-while-main-holds-the-lock",
                              "fault-in-handler",
                              "two-threads-segv"};

std::string usage() {
    std::string text = "usage: crash_helper HOME BUNDLE MODE\n"
                       "       crash_helper --help | --version\n"
                       "Starts the crash notifier with HOME as the home folder and BUNDLE as the "
                       "application's resources, then dies as MODE says:";
    for (const char* mode : kModes)
        text += std::string(" ") + mode;
    return text + "\n";
}

bool knownMode(const std::string& mode) {
    for (const char* known : kModes)
        if (mode == known)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("crash_helper " ZZ_VERSION);
        return 0;
    }
    if (argc != 4 || !knownMode(argv[3])) {
        std::fprintf(stderr, "crash_helper: %s\n%s",
                     argc != 4 ? "expected HOME BUNDLE MODE"
                               : (std::string("unknown mode ") + argv[3]).c_str(),
                     usage().c_str());
        return 2;
    }
    const std::string home = argv[1];
    const std::string mode = argv[3];
    platform::Home::setRoot(home);
    platform::Bundle::setMainPath(argv[2]);
    CRNotifier::startNotifierWithAPIKey("testkey", "Release", true, nullptr);
    g_nowhere = static_cast<int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));

    if (mode == "segv")
        touchBadMemory();
    else if (mode == "segv-in-a-file-local-function")
        touchBadMemoryInAFileLocalFunction();
    else if (mode == "abort")
        abortNow();
    else if (mode == "exception")
        throwUncaught();
    else if (mode == "bus")
        touchPastTheEndOfAMappedFile(home);
    else if (mode == "fpe")
        raiseFloatingPointSignal();
    else if (mode == "worker-exception")
        std::thread([] { throwUncaught(); }).join();
    else if (mode == "segv-while-main-holds-the-lock") {
        // The main thread holds the notifier's own lock and waits: a handler that took it, or
        // that waited for the main thread, would hang instead of writing the notice.
        std::lock_guard hold(crnotifier::state().lock);
        std::thread([] { touchBadMemory(); }).detach();
        for (;;)
            pause();
    } else if (mode == "fault-in-handler") {
        // The handler's data now lies on a page nobody may read: the abort's handler faults
        // again while writing the notice.
        crnotifier::handlerCache().userData.store(reinterpret_cast<const crnotifier::Block*>(g_nowhere));
        abortNow();
    } else if (mode == "two-threads-segv") {
        std::thread first([] { touchBadMemory(); });
        std::thread second([] { touchBadMemory(); });
        first.join();
        second.join();
    }
    return 0;
}
