/*
 * Counts the program's file operations and makes one chosen operation fail or kill the process, as
 * two environment variables ask. The wrappers and faultPoint() go through count(), which numbers
 * the operation, records it for the trace and says what it meets. A fault is reported in place of
 * the system call, except in writeWhole(), which first writes half the bytes. The settings and the
 * counter live in one process-wide object that is made during static initialisation and is never
 * destroyed.
 */
#include "platform/foundation/FileFaults.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

struct AskedFault {
    long step = 0;
    int error = 0; // 0: kill
};

// Reads the fault asked for: "3:ENOSPC" gives step 3 and that error. A text that does not parse,
// or an unknown word after the colon, asks for no fault.
std::optional<AskedFault> askedFault() {
    const char* asked = std::getenv("ZIREZUDIZ_TEST_FAULT");
    if (!asked)
        return std::nullopt;
    char* end = nullptr;
    const long step = std::strtol(asked, &end, 10);
    // Steps count from 1. A text without leading digits parses as 0 and is refused here too.
    if (step <= 0 || *end != ':')
        return std::nullopt;
    const std::string what = end + 1;
    if (what == "KILL")
        return AskedFault{step, 0};
    if (what == "ENOSPC")
        return AskedFault{step, ENOSPC};
    if (what == "EIO")
        return AskedFault{step, EIO};
    return std::nullopt;
}

const char* kindName(FileOperation what) {
    switch (what) {
    case FileOperation::create:
        return "create";
    case FileOperation::write:
        return "write";
    case FileOperation::flush:
        return "flush";
    case FileOperation::rename:
        return "rename";
    case FileOperation::remove:
        return "remove";
    case FileOperation::makeFolder:
        return "make-folder";
    case FileOperation::link:
        return "link";
    case FileOperation::copy:
        return "copy";
    case FileOperation::keepEarlier:
        return "keep-earlier";
    case FileOperation::record:
        return "record";
    }
    return "?";
}

// Read once, before main: the exit handler that writes the count is then registered before any
// other (the deferred writer's), so it runs last, once every write is made. Never destroyed: the
// handler runs after the static objects are gone.
struct Counting {
    std::optional<AskedFault> fault = askedFault();
    const char* countFile = std::getenv("ZIREZUDIZ_TEST_FAULT_COUNT");
    // Initialised from the two members above, so it must stay declared after them.
    bool on = fault || countFile;
    std::atomic<long> operations{0};
    std::mutex traceMutex;
    std::vector<std::string> trace;

    Counting() {
        if (countFile)
            std::atexit(writeCount);
    }
    static void writeCount();
};

Counting& counting = *new Counting();

void Counting::writeCount() {
    std::FILE* file = std::fopen(counting.countFile, "we");
    if (!file)
        return;
    // Threads may still be running at exit; the lock keeps them from growing the trace while it is
    // written.
    std::lock_guard lock(counting.traceMutex);
    std::fprintf(file, "%ld\n", counting.operations.load());
    for (const std::string& line : counting.trace)
        std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
}

enum class Met { nothing, error, kill };

// Counts the operation; what the one asked for meets.
Met count(FileOperation what, std::string_view path, int& error) {
    if (!counting.on)
        return Met::nothing;
    // The increment is atomic, so two threads never share a number. The trace is locked separately
    // afterwards, so its lines can stand out of numeric order.
    const long step = ++counting.operations;
    if (counting.countFile) {
        std::lock_guard lock(counting.traceMutex);
        counting.trace.push_back(std::to_string(step) + " " + kindName(what) + " " + std::string(path));
    }
    // Only the exact step matches: operations after a failed one go through again.
    if (!counting.fault || counting.fault->step != step)
        return Met::nothing;
    error = counting.fault->error;
    return error == 0 ? Met::kill : Met::error;
}

} // namespace

int faultPoint(FileOperation what, std::string_view path) {
    int error = 0;
    switch (count(what, path, error)) {
    case Met::nothing:
        return 0;
    case Met::kill:
        ::raise(SIGKILL);
        return EIO; // not reached
    case Met::error:
        return error;
    }
    return 0;
}

bool faultPoint(FileOperation what, std::string_view path, std::error_code& error) {
    if (const int why = faultPoint(what, path)) {
        error.assign(why, std::generic_category());
        return true;
    }
    return false;
}

// Calls count() itself instead of faultPoint(), because a fault here must act after part of the
// data is written. A faulted write of 7 bytes writes 3. An empty write makes no system call but
// still counts as one operation.
int writeWhole(int fd, const void* bytes, size_t size, std::string_view path, FileOperation what) {
    const auto* data = static_cast<const char*>(bytes);
    int faulted = 0;
    const Met met = count(what, path, faulted);
    // Half the bytes reach the file before the disk refuses the rest, or the process dies.
    const size_t end = met == Met::nothing ? size : size / 2;
    size_t written = 0;
    while (written < end) {
        const ssize_t n = ::write(fd, data + written, end - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno; reporting a full disk ends the loop instead of
        // repeating it forever.
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        written += static_cast<size_t>(n);
    }
    if (met == Met::kill)
        ::raise(SIGKILL);
    // Still 0 when no fault was met.
    return faulted;
}

int flushFile(int fd, std::string_view path) {
    if (const int why = faultPoint(FileOperation::flush, path))
        return why;
    return ::fsync(fd) == 0 ? 0 : errno;
}

int createFile(const std::string& path, int flags, unsigned mode) {
    if (const int why = faultPoint(FileOperation::create, path)) {
        // Set as open() would set it, so callers handle both failures alike.
        errno = why;
        return -1;
    }
    return ::open(path.c_str(), flags, mode);
}

// Only the flush is counted, not the open, which makes no file. Read-only access is enough for
// fsync and is the only way to open a folder.
int flushPath(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Holds the error by value, so the close below cannot overwrite it through errno.
    const int why = flushFile(fd, path);
    ::close(fd);
    return why;
}

int renamePath(const std::string& from, const std::string& to) {
    // Traced under the target's path, since the source is often a temporary name that differs
    // between runs.
    if (const int why = faultPoint(FileOperation::rename, to))
        return why;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace platform
