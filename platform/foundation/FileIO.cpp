#include "platform/foundation/FileIO.h"

#include "platform/foundation/FileFaults.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WriteCheck.h"
#include "platform/foundation/WriteFailuresNamed.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// `warned`: false for a write's failure, which writeNow() warns once for the file.
Error failure(int code, const std::string& what, const std::string& path, bool warned = true) {
    Error error{code, what + " " + path + ": " + std::strerror(code)};
    if (warned)
        warn(error.message);
    return error;
}

// What this process last wrote to a file, and which file that was. A few files are saved over and
// over (settings, today's day, the playlist); older entries fall out.
struct Written {
    std::string path;
    Data bytes;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
};
constexpr size_t kWrittenKept = 8;
// Larger files (an export) are written once; keeping a copy of them would only cost memory.
constexpr size_t kLargestKept = 8u << 20;
std::mutex writtenMutex;
std::deque<Written> written;
std::atomic<uint64_t> writeCount{0};
std::atomic<uint64_t> folderSyncs{0};
thread_local FolderSyncBatch* t_batch = nullptr;
thread_local DeferredWrites* t_deferred = nullptr;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

Expected<void> syncFolder(const std::string& folder, bool warned = true) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failure(errno, "Could not open the folder", folder, warned);
    ++folderSyncs;
    if (const int code = flushFile(fd, folder)) {
        ::close(fd);
        return failure(code, "Could not flush the folder", folder, warned);
    }
    ::close(fd);
    return {};
}

bool sameFile(const Written& entry, const struct stat& info) {
    return entry.device == info.st_dev && entry.inode == info.st_ino &&
           static_cast<size_t>(info.st_size) == entry.bytes.size() &&
           entry.modified.tv_sec == info.st_mtim.tv_sec && entry.modified.tv_nsec == info.st_mtim.tv_nsec;
}

// Whether `path` still holds exactly these bytes as this process wrote them.
bool holdsAlready(const std::string& path, const uint8_t* bytes, size_t size, const struct stat& info) {
    std::lock_guard lock(writtenMutex);
    auto it = std::find_if(written.begin(), written.end(), [&](const Written& w) { return w.path == path; });
    return it != written.end() && sameFile(*it, info) && it->bytes.size() == size &&
           (size == 0 || std::memcmp(it->bytes.data(), bytes, size) == 0);
}

void remember(const std::string& path, const uint8_t* bytes, size_t size) {
    struct stat info {};
    std::lock_guard lock(writtenMutex);
    std::erase_if(written, [&](const Written& w) { return w.path == path; });
    if (size > kLargestKept || ::stat(path.c_str(), &info) != 0)
        return;
    written.push_front(Written{path, Data(bytes, bytes + size), info.st_dev, info.st_ino, info.st_mtim});
    if (written.size() > kWrittenKept)
        written.pop_back();
}

Expected<void> writeNow(const std::string& path, const uint8_t* bytes, size_t size, bool durable = true);

// The one thread that makes the deferred writes. Never destroyed: a write may still be handed over
// while the process exits; an exit handler waits for what is pending.
class Writer {
public:
    static Writer& shared() {
        static Writer* writer = new Writer();
        return *writer;
    }

    void hand(const std::string& path, Data&& bytes) {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            m_started = true;
            std::thread([this] { run(); }).detach();
            std::atexit([] { Writer::shared().settle(); });
        }
        auto same = std::find_if(m_pending.begin(), m_pending.end(),
                                 [&](const Pending& pending) { return pending.path == path; });
        if (same != m_pending.end())
            same->bytes = std::move(bytes);
        else
            m_pending.push_back(Pending{path, std::move(bytes)});
        m_idle.store(false, std::memory_order_relaxed);
        m_work.notify_one();
    }

    void settle() {
        if (m_idle.load(std::memory_order_acquire) || t_isWriter)
            return;
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_work.notify_one(); // no pause between rounds while someone waits
        m_done.wait(lock, [this] { return m_pending.empty() && !m_busy; });
        --m_waiting;
    }

    DeferredWriteFigures figures() {
        std::lock_guard lock(m_mutex);
        return m_figures;
    }

private:
    struct Pending {
        std::string path;
        Data bytes;
    };

    void run() {
        t_isWriter = true;
        std::vector<Pending> round;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_work.wait(lock, [this] { return !m_pending.empty(); });
                // Saves handed over in a burst (a replay runs a day's autosaves in a second) are
                // gathered for a moment, so that a file changed many times goes out once. A save
                // after a quiet spell, as every save on the phone is, goes out at once.
                m_work.wait_until(lock, m_lastRound + kRoundGap, [this] { return m_waiting > 0; });
                round.swap(m_pending);
                m_busy = true;
            }
            const auto began = std::chrono::steady_clock::now();
            m_lastRound = began;
            {
                // Several files of a round mostly share a folder: flushed once, when all are in place.
                FolderSyncBatch folders;
                for (const Pending& pending : round)
                    (void)writeNow(pending.path, pending.bytes.data(), pending.bytes.size());
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            std::lock_guard lock(m_mutex);
            m_figures.files += round.size();
            ++m_figures.rounds;
            m_figures.seconds += seconds;
            round.clear();
            m_busy = false;
            if (m_pending.empty()) {
                m_idle.store(true, std::memory_order_release);
                m_done.notify_all();
            }
        }
    }

    static thread_local bool t_isWriter;

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::vector<Pending> m_pending; // in the order first handed over, one a path
    bool m_busy = false;
    bool m_started = false;
    size_t m_waiting = 0;                                // threads in settle()
    std::chrono::steady_clock::time_point m_lastRound{}; // the writer's own
    static constexpr std::chrono::milliseconds kRoundGap{50};
    // Nothing pending and nothing being written: the common case costs one load.
    std::atomic<bool> m_idle{true};
    DeferredWriteFigures m_figures;
};

thread_local bool Writer::t_isWriter = false;

} // namespace

uint64_t atomicWriteCount() {
    settleWrites();
    return writeCount.load();
}

uint64_t folderSyncCount() {
    settleWrites();
    return folderSyncs.load();
}

DeferredWrites::DeferredWrites() : m_outer(t_deferred) {
    t_deferred = this;
}

DeferredWrites::~DeferredWrites() {
    t_deferred = m_outer;
}

void settleWrites() {
    Writer::shared().settle();
}

DeferredWriteFigures deferredWriteFigures() {
    settleWrites();
    return Writer::shared().figures();
}

FolderSyncBatch::FolderSyncBatch() : m_outer(t_batch) {
    t_batch = this;
}

FolderSyncBatch::~FolderSyncBatch() {
    t_batch = m_outer;
    // The files are in place; a folder that cannot be flushed is logged by syncFolder.
    for (const std::string& folder : m_folders) {
        if (m_outer)
            m_outer->add(folder);
        else
            (void)syncFolder(folder);
    }
}

void FolderSyncBatch::add(const std::string& folder) {
    if (std::find(m_folders.begin(), m_folders.end(), folder) == m_folders.end())
        m_folders.push_back(folder);
}

Expected<Data> readFile(const std::string& path, uint64_t largest) {
    settleWrites();
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; what is not a
    // regular file is refused before any read (a device such as /dev/zero never ends).
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failure(errno, "Could not open", path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int code = errno;
        ::close(fd);
        return failure(code, "Could not read", path);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        Error error{EINVAL, path + " is not a regular file"};
        warn("Not read: " + error.message);
        return error;
    }
    auto tooLarge = [&] {
        ::close(fd);
        Error error{EFBIG, path + " is larger than " + std::to_string(largest) + " bytes"};
        warn("Not read: " + error.message);
        return error;
    };
    if (static_cast<uint64_t>(info.st_size) > largest)
        return tooLarge();
    Data bytes;
    if (info.st_size > 0)
        bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int code = errno;
            ::close(fd);
            return failure(code, "Could not read", path);
        }
        if (n == 0)
            break;
        // The file may grow while it is read.
        if (bytes.size() + static_cast<size_t>(n) > largest)
            return tooLarge();
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

Expected<Data> readFile(const std::string& path) {
    return readFile(path, std::numeric_limits<uint64_t>::max());
}

namespace {

Expected<void> replaceFile(const std::string& path, const uint8_t* bytes, size_t size, bool durable) {
    mode_t mode = 0600;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
        if (holdsAlready(path, bytes, size, existing))
            return {};
    }

    // A folder the home no longer holds, or another run's, is not written.
    if (auto allowed = checkWrite(folderOf(path)); !allowed) {
        return Error{allowed.error().code, "Could not write " + path + ": " + allowed.error().message};
    }
    if (!noteChange(path))
        return journalRefused(path);
    std::string temporary;
    int fd = createTemporaryBeside(path, temporary, noteTemporary);
    if (fd < 0 && errno == ECANCELED)
        return journalRefused(path);
    if (fd < 0)
        return failure(errno, "Could not create a temporary file for", path, false);
    auto abandon = [&](int code, const char* what) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return failure(code, what, path, false);
    };
    if (const int why = writeWhole(fd, bytes, size, temporary))
        return abandon(why, "Could not write");
    if (::fchmod(fd, mode) != 0)
        return abandon(errno, "Could not set permissions of");
    if (const int why = durable ? flushFile(fd, temporary) : 0)
        return abandon(why, "Could not flush");
    // The rename keeps the file as it is now: the journal knows it as the run's own write.
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return abandon(errno, "Could not write");
    if (!noteWritten(path, JournalFileId::of(made))) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return journalRefused(path);
    }
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return failure(code, "Could not close", path, false);
    }
    if (const int code = renamePath(temporary, path)) {
        ::unlink(temporary.c_str());
        return failure(code, "Could not replace", path, false);
    }
    ++writeCount;
    if (!durable)
        return {}; // not remembered: a later durable write of the same bytes must still flush
    remember(path, bytes, size);
    if (t_batch) {
        t_batch->add(folderOf(path));
        return {};
    }
    return syncFolder(folderOf(path), false);
}

// The latest outcome of each file's write: written from any thread, the writer's included.
std::mutex failedMutex;
// Each with its place in the order the failures came in: the first is why later steps failed.
std::map<std::string, std::pair<uint64_t, Error>> failed;
uint64_t failures = 0;
// The file systems a write found full: the first file is named, the others with the diagnostics.
std::set<dev_t> fullDevices;

std::function<bool(const std::string&)> namedAtEnd;
// The files whose failure namedAtEnd held back from the warnings.
std::set<std::string> heldForTheEnd;

void keepFailure(const std::string& path, Error error) {
    failed.insert_or_assign(path, std::pair(++failures, std::move(error)));
}

// Under failedMutex: the file's failure no longer stands (a write went through, or failed anew).
void clearFailure(const std::string& path, const char* settled = nullptr) {
    const auto earlier = failed.find(path);
    if (earlier == failed.end()) {
        heldForTheEnd.erase(path);
        return;
    }
    const Error error = earlier->second.second;
    forgetCause(error.message);
    failed.erase(earlier);
    // Held back for the program's error, which now has nothing to say about it: said here.
    if (heldForTheEnd.erase(path) != 0 && settled)
        warn(error.message + settled);
}

// Under failedMutex: a full disk is said once, with the first file it stopped; a failure the
// program's error will name is held back for it; the others go with the diagnostics.
// Whether a write of `path` that failed with `error` met a disk already said to be full; a full disk
// not said yet is said from now on.
bool fullAgainLocked(const std::string& path, const Error& error) {
    struct stat folder {};
    const bool full =
        (error.code == ENOSPC || error.code == EDQUOT) && ::stat(folderOf(path).c_str(), &folder) == 0;
    return full && !fullDevices.insert(folder.st_dev).second;
}

void sayAndKeepFailure(const std::string& path, const Error& error) {
    const bool fullAgain = fullAgainLocked(path, error);
    const bool holds = !fullAgain && namedAtEnd && namedAtEnd(path);
    if (fullAgain || holds)
        noteCause(error.message);
    else
        warnCause(error.message);
    if (holds)
        heldForTheEnd.insert(path);
    keepFailure(path, error);
}

// A file that cannot be written is said once while it fails, however often it is saved, and a
// writer's own warning that repeats the reason goes with the diagnostics; once a write of it goes
// through, a new failure is said again. A full disk is said once, with the first file it stopped.
Expected<void> writeNow(const std::string& path, const uint8_t* bytes, size_t size, bool durable) {
    auto written = replaceFile(path, bytes, size, durable);
    std::lock_guard lock(failedMutex);
    const auto earlier = failed.find(path);
    if (earlier != failed.end() && !written.ok() &&
        earlier->second.second.message == written.error().message) {
        log(written.error().message);
        return written;
    }
    clearFailure(path, written ? "; a later save of the file went through" : nullptr);
    if (written)
        return written;
    sayAndKeepFailure(path, written.error());
    return written;
}

} // namespace

namespace {

// The process's umask, read without changing it: setting it to read it back would, for a moment,
// change the mode of files other threads create.
mode_t umaskNow() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

} // namespace

int createTemporaryBeside(const std::string& path, std::string& temporary,
                          const std::function<bool(const std::string&)>& note) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    // A name taken already is noted in vain, and another drawn.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".tmp-";
        for (int i = 0; i < 6; ++i)
            temporary += kLetters[letter(random)];
        if (!note(temporary)) {
            errno = ECANCELED;
            return -1;
        }
        if (const int why = faultPoint(FileOperation::create, temporary)) {
            errno = why;
            return -1;
        }
        const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

Expected<FileBeside> createFileBeside(const std::string& path) {
    // Link by link, so that a link to a file not made yet leads to where the file is to be
    // made, as a shell's redirection makes it, instead of being replaced.
    std::error_code ignored;
    std::filesystem::path target = path;
    for (int links = 0; std::filesystem::is_symlink(target, ignored); ++links) {
        if (links == 40)
            return Error{ELOOP, std::strerror(ELOOP)};
        const std::filesystem::path next = std::filesystem::read_symlink(target, ignored);
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    // Found now, not at the rename: a pair whose second target is a folder would otherwise have
    // its first replaced already.
    if (std::filesystem::is_directory(target, ignored))
        return Error{EISDIR, std::strerror(EISDIR)};
    FileBeside file;
    file.target = target.string();
    file.fd = createTemporaryBeside(file.target, file.temporary, noteTemporary);
    if (file.fd < 0 && errno == ECANCELED)
        return journalFailure().value_or(Error{EIO, "the run's journal could not be written"});
    if (file.fd < 0)
        return Error{errno, std::strerror(errno)};
    struct stat existing {};
    ::fchmod(file.fd,
             ::stat(file.target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0666 & ~umaskNow());
    return file;
}

Expected<void> writeOutputFile(const std::string& path, std::string_view bytes) {
    return writeOutputFiles({{path, bytes}});
}

Expected<void> writeOutputFiles(const std::vector<std::pair<std::string, std::string_view>>& files) {
    auto failed = [](const std::string& path, int code) {
        return Error{code, "Could not write " + path + ": " + std::strerror(code)};
    };
    std::vector<FileBeside> made;
    auto removeMade = [&] {
        for (const FileBeside& file : made)
            ::unlink(file.temporary.c_str());
    };
    // Every file whole and on disk beside its target before any target is replaced.
    for (const auto& [path, bytes] : files) {
        auto beside = createFileBeside(path);
        if (!beside) {
            removeMade();
            return failed(path, beside.error().code);
        }
        made.push_back(*beside);
        int why = writeWhole(beside->fd, bytes.data(), bytes.size(), beside->temporary);
        if (why == 0)
            why = flushFile(beside->fd, beside->temporary);
        if (::close(beside->fd) != 0 && why == 0)
            why = errno;
        if (why != 0) {
            removeMade();
            return failed(path, why);
        }
    }
    for (size_t i = 0; i < made.size(); ++i) {
        if (const int why = renamePath(made[i].temporary, made[i].target)) {
            for (size_t j = i; j < made.size(); ++j)
                ::unlink(made[j].temporary.c_str());
            return failed(files[i].first, why);
        }
    }
    return {};
}

std::optional<Error> failedWrite(const std::string& path) {
    settleWrites();
    std::lock_guard lock(failedMutex);
    auto it = failed.find(path);
    return it == failed.end() ? std::nullopt : std::optional(it->second.second);
}

std::vector<std::pair<std::string, Error>> failedWrites() {
    settleWrites();
    std::lock_guard lock(failedMutex);
    std::vector<std::pair<uint64_t, std::pair<std::string, Error>>> ordered;
    for (const auto& [path, failure] : failed)
        ordered.push_back({failure.first, {path, failure.second}});
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, Error>> paths;
    for (auto& [order, failure] : ordered)
        paths.push_back(std::move(failure));
    return paths;
}

void noteFailedWrite(const std::string& path, Error error) {
    // Bytes handed over earlier must not clear it when they land.
    settleWrites();
    std::lock_guard lock(failedMutex);
    clearFailure(path);
    keepFailure(path, std::move(error));
}

void warnFailedWrite(const std::string& path, Error error) {
    settleWrites();
    std::lock_guard lock(failedMutex);
    clearFailure(path);
    sayAndKeepFailure(path, error);
}

bool fullDiskSaid(const std::string& path, const Error& error) {
    settleWrites();
    std::lock_guard lock(failedMutex);
    return fullAgainLocked(path, error);
}

Expected<void> removeWrittenFile(const std::string& path) {
    settleWrites();
    if (auto allowed = checkWrite(folderOf(path)); !allowed)
        return Error{allowed.error().code, "cannot delete " + path + ": " + allowed.error().message};
    // The run leaves no file there: one another program puts there afterwards is not the run's.
    if (!noteChange(path) || !noteWritten(path, {})) {
        Error refused = journalRefused(path);
        std::lock_guard lock(failedMutex);
        clearFailure(path);
        keepFailure(path, refused);
        return refused;
    }
    std::error_code error;
    if (!faultPoint(FileOperation::remove, path, error))
        std::filesystem::remove(path, error);
    std::lock_guard lock(failedMutex);
    if (error)
        return Error{error.value(), "cannot delete " + path + ": " + error.message()};
    clearFailure(path, "; the file was removed since");
    return {};
}

void forgetFailedWrites() {
    settleWrites();
    std::lock_guard lock(failedMutex);
    for (const auto& [path, failure] : failed)
        forgetCause(failure.second.message);
    failed.clear();
    fullDevices.clear();
    heldForTheEnd.clear();
}

void setFailuresNamedAtEnd(std::function<bool(const std::string& path)> named) {
    std::lock_guard lock(failedMutex);
    namedAtEnd = std::move(named);
}

Expected<void> writeFileAtomically(const std::string& path, const uint8_t* bytes, size_t size) {
    if (t_deferred) {
        Writer::shared().hand(path, Data(bytes, bytes + size));
        return {};
    }
    // Bytes handed over earlier must not land on top of these.
    settleWrites();
    return writeNow(path, bytes, size);
}

Expected<void> writeFileAtomically(const std::string& path, Data&& bytes) {
    if (t_deferred) {
        Writer::shared().hand(path, std::move(bytes));
        return {};
    }
    return writeFileAtomically(path, bytes.data(), bytes.size());
}

Expected<void> writeFileAtomically(const std::string& path, const Data& bytes) {
    return writeFileAtomically(path, bytes.data(), bytes.size());
}

Expected<void> writeFileAtomically(const std::string& path, std::string_view text) {
    return writeFileAtomically(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

Expected<void> writeCacheFileAtomically(const std::string& path, std::string_view bytes) {
    // Cache files are never handed to the writer thread, so nothing deferred can land on them.
    return writeNow(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
}

} // namespace platform
