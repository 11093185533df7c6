#include "diagnostics/crash/CRNoticeArchive.h"
#include "diagnostics/crash/CRNotifier.h"
#include "diagnostics/crash/CRNotifierDelegate.h"
#include "diagnostics/crash/CRNotifierState.h"
#include "diagnostics/crash/CRProgramSymbols.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Uuid.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <typeinfo>
#include <unistd.h>

namespace crnotifier {

namespace {

constexpr int kSignals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP};
constexpr int kMaximumFrames = 128;
// More than the handler's code takes, even instrumented: return addresses inside it are its own.
constexpr uintptr_t kHandlerSize = 8192;

std::terminate_handler g_previousTerminate = nullptr;
bool g_terminateInstalled = false;

// Claims the notice for the calling thread; false when another thread or an earlier fault of
// this one already has. Async-signal-safe.
bool claimNotice(long self) {
    long none = 0;
    return handlerCache().handlingThread.compare_exchange_strong(none, self);
}

long currentThreadId() {
    return syscall(SYS_gettid);
}

void ht_handle_signal(int number, siginfo_t*, void*) {
    HandlerCache& cache = handlerCache();
    const long self = currentThreadId();
    if (!claimNotice(self)) {
        if (cache.handlingThread.load() == self) {
            // This handler faulted again while writing (an abort from inside the unwinder): the
            // notice is lost, the process must still end.
            restoreDefaultSignalHandlers();
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, number);
            pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
            raise(number);
            _exit(128 + number);
        }
        // Another thread is writing the notice; it ends the process when done.
        for (;;)
            pause();
    }
    int fd = cache.noticePath[0] ? openNoticeFile(cache.noticePath, CRNotifier::kSignalNotice, false) : -1;
    if (fd >= 0) {
        int32_t signalNumber = number;
        writeAll(fd, &signalNumber, sizeof signalNumber);
        // This handler's own frame (the executable may not export its name) is left out, so
        // that it cannot pass for the faulting code; a sanitizer may add a frame above it.
        void* frames[kMaximumFrames + 4];
        int count = backtrace(frames, kMaximumFrames + 4);
        const auto handlerStart = reinterpret_cast<uintptr_t>(&ht_handle_signal);
        int first = 1;
        for (int i = 0; i < count && i < 4; ++i) {
            const auto address = reinterpret_cast<uintptr_t>(frames[i]);
            if (address > handlerStart && address < handlerStart + kHandlerSize) {
                first = i + 1;
                break;
            }
        }
        if (count > first)
            writeStackLines(fd, frames + first, std::min(count - first, kMaximumFrames));
        close(fd);
    }
    // Only now: a second thread faulting meanwhile waits above instead of ending the process
    // while this notice is half written. A fault of this thread meanwhile is blocked (and then
    // fatal) or comes back in and ends the process above.
    restoreDefaultSignalHandlers();
    raise(number);
}

std::string demangled(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && readable ? readable : name;
    std::free(readable);
    return result;
}

// The record of an exception caught here: its type, its text and the stack where it was caught.
CRException caughtException(const std::exception& e) {
    return CRException{demangled(typeid(e).name()), e.what(), CRException::currentCallStackSymbols()};
}

[[noreturn]] void handleTerminate() {
    restoreDefaultSignalHandlers();
    std::set_terminate(g_previousTerminate);
    CRException exception;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            exception = caughtException(e);
        } catch (...) {
            exception.callStackSymbols = CRException::currentCallStackSymbols();
            const std::type_info* type = abi::__cxa_current_exception_type();
            exception.name = type ? demangled(type->name()) : "unknown exception";
        }
    } else {
        exception.callStackSymbols = CRException::currentCallStackSymbols();
        exception.name = "std::terminate";
    }
    if (claimNotice(currentThreadId()))
        CRNotifier::logException(exception);
    std::abort();
}

} // namespace

bool writeAll(int fd, const void* bytes, size_t length) {
    const char* at = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t written = write(fd, at, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        length -= size_t(written);
    }
    return true;
}

int openNoticeFile(const char* path, int32_t type, bool exclusive) {
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), 0600);
    if (fd < 0)
        return fd;
    HandlerCache& cache = handlerCache();
    const Block* blocks[] = {cache.userData.load(std::memory_order_acquire),
                             cache.environment.load(std::memory_order_acquire)};
    int32_t head[] = {CRNotifier::kNoticeVersion, type};
    writeAll(fd, head, sizeof head);
    for (const Block* block : blocks) {
        int32_t length = block ? int32_t(block->bytes.size()) : 0;
        writeAll(fd, &length, sizeof length);
        if (length > 0)
            writeAll(fd, block->bytes.data(), block->bytes.size());
    }
    return fd;
}

void installSignalHandlers() {
    // The handler may not read files or allocate: the program's names are ready before it is.
    prepareProgramSymbols();
    for (int number : kSignals) {
        struct sigaction action {};
        action.sa_sigaction = ht_handle_signal;
        // While the notice is written the other fatal signals wait; a fault among them is not
        // deliverable then, so the kernel ends the process with it.
        sigemptyset(&action.sa_mask);
        for (int other : kSignals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_SIGINFO;
        if (sigaction(number, &action, nullptr) != 0)
            platform::log(std::string("[CrashNotifier] Unable to register signal handler for ") +
                          strsignal(number));
    }
}

void restoreDefaultSignalHandlers() {
    for (int number : kSignals) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(number, &action, nullptr);
    }
}

void installExceptionHandler() {
    prepareProgramSymbols();
    if (g_terminateInstalled)
        return;
    g_previousTerminate = std::set_terminate(handleTerminate);
    g_terminateInstalled = true;
}

void uninstallHandlers() {
    restoreDefaultSignalHandlers();
    if (g_terminateInstalled) {
        std::set_terminate(g_previousTerminate);
        g_terminateInstalled = false;
    }
}

} // namespace crnotifier

using crnotifier::state;

namespace {

// Sizes from /proc/self/statm (pages), as "12.34 MB"; "Unknown" when it cannot be read.
std::pair<std::string, std::string> memoryTexts() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long virtualPages = 0;
    unsigned long long residentPages = 0;
    if (!(statm >> virtualPages >> residentPages))
        return {"Unknown", "Unknown"};
    const double page = double(sysconf(_SC_PAGESIZE));
    auto text = [&](unsigned long long pages) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%0.2f MB", double(float(double(pages) * page) / 1048576.0f));
        return std::string(buffer);
    };
    return {text(residentPages), text(virtualPages)};
}

std::string className(const platform::ViewController& controller) {
    int status = 0;
    char* readable = abi::__cxa_demangle(typeid(controller).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : typeid(controller).name();
    std::free(readable);
    return name;
}

std::optional<std::string> visibleControllerName(platform::ViewController* controller) {
    while (controller) {
        if (auto* tabs = dynamic_cast<platform::TabBarController*>(controller)) {
            controller = tabs->selectedViewController();
            continue;
        }
        if (auto* navigation = dynamic_cast<platform::NavigationController*>(controller)) {
            controller = navigation->visibleViewController();
            continue;
        }
        return className(*controller);
    }
    return std::nullopt;
}

// Only the main thread may look at controllers; elsewhere the notice goes without one.
std::optional<std::string> currentControllerName(CRNotifierDelegate* delegate) {
    if (!platform::Thread::isMainThread())
        return std::nullopt;
    // A null root is a delegate that does not give one (C++ cannot ask whether it implements the
    // operation): the key window's root is taken, as for no delegate.
    platform::ViewController* root = delegate ? delegate->rootViewControllerForNotice() : nullptr;
    if (!root)
        if (platform::Window* window = platform::Window::keyWindow())
            root = window->rootViewController();
    return visibleControllerName(root);
}

} // namespace

std::vector<std::string> CRException::currentCallStackSymbols() {
    crnotifier::prepareProgramSymbols();
    void* frames[128];
    const int count = backtrace(frames, 128);
    return crnotifier::stackLines(frames, count);
}

namespace {

void logFailure(const std::string& what) {
    platform::log("[CrashNotifier] Exception encountered while logging exception");
    platform::log("[CrashNotifier] " + what);
}

// Runs `step`; whatever it throws is logged, never passed on: the notifier runs inside a failure
// already.
template <typename Step> void guarded(Step&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        logFailure(e.what());
    } catch (...) {
        logFailure("unknown exception");
    }
}

} // namespace

void CRNotifier::logException(const CRException& exception, const platform::Dictionary* parameters) {
    const std::string path = pathForNewNoticeWithName(platform::Uuid::newUuidString());
    int fd = crnotifier::openNoticeFile(path.c_str(), kExceptionNotice, true);
    if (fd < 0)
        return;
    guarded([&] {
        CRNotifierDelegate* notifierDelegate = delegate();
        platform::Dictionary allParameters = parameters ? *parameters : platform::Dictionary{};
        auto [resident, virtualSize] = memoryTexts();
        allParameters["Resident Memory Size"] = resident;
        allParameters["Virtual Memory Size"] = virtualSize;

        // Absent values leave out their own entry only.
        platform::Dictionary entries{{kExceptionName, exception.name}};
        if (exception.reason)
            entries[kExceptionReason] = *exception.reason;
        platform::Array stack;
        for (const auto& line : exception.callStackSymbols)
            stack.emplace_back(line);
        entries[kCallStack] = std::move(stack);
        entries[kExceptionParameters] = std::move(allParameters);
        if (auto controller = currentControllerName(notifierDelegate))
            entries[kController] = *controller;

        auto archive = crnotice::archiveDictionary(entries);
        if (!archive) {
            logFailure(archive.error().message);
            return;
        }
        int32_t length = int32_t(archive->size());
        crnotifier::writeAll(fd, &length, sizeof length);
        crnotifier::writeAll(fd, archive->data(), archive->size());
        if (!notifierDelegate)
            return;
        if (platform::Thread::isMainThread()) {
            notifierDelegate->notifierDidLogException(exception);
        } else {
            // The delegate lives on the main thread; the notice is written already, so nothing
            // here waits for it. It is asked again there, as it may have gone meanwhile.
            platform::RunLoop::performOnMain([exception] {
                guarded([&] {
                    if (CRNotifierDelegate* current = delegate())
                        current->notifierDidLogException(exception);
                });
            });
        }
    });
    close(fd);
}

void CRNotifier::writeTestNotice() {
    const platform::Array empty;
    try {
        (void)empty.at(4294967295u);
    } catch (const std::out_of_range& e) {
        logException(crnotifier::caughtException(e));
    }
}
