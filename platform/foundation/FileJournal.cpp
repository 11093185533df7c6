#include "platform/foundation/FileJournal.h"

#include "platform/foundation/FileFaults.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

std::mutex journalMutex;
std::optional<std::vector<std::string>> journal;
int journalFile = -1;

// One record a line: a path's backslashes and line ends are escaped.
std::string encode(const JournalRecord& record) {
    std::string line(1, record.kind);
    line += ' ';
    if (record.kind == 'W' || record.kind == 'R') {
        if (!record.id.present)
            line += "- ";
        else
            line += std::to_string(record.id.device) + ' ' + std::to_string(record.id.inode) + ' ' +
                    std::to_string(record.id.size) + ' ' + std::to_string(record.id.modified.tv_sec) + ' ' +
                    std::to_string(record.id.modified.tv_nsec) + ' ';
    }
    for (char c : record.path) {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    line += '\n';
    return line;
}

std::optional<JournalRecord> decode(const std::string& line) {
    if (line.size() < 2 || line[1] != ' ' || std::string("NWDTRECK").find(line[0]) == std::string::npos)
        return std::nullopt;
    JournalRecord record;
    record.kind = line[0];
    size_t at = 2;
    if (record.kind == 'W' || record.kind == 'R') {
        if (line.compare(at, 2, "- ") == 0) {
            at += 2;
        } else {
            std::istringstream fields(line.substr(at));
            unsigned long long device = 0, inode = 0;
            long long size = 0, seconds = 0, nanoseconds = 0;
            if (!(fields >> device >> inode >> size >> seconds >> nanoseconds))
                return std::nullopt;
            record.id = {true,
                         static_cast<dev_t>(device),
                         static_cast<ino_t>(inode),
                         static_cast<off_t>(size),
                         {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
            for (int spaces = 0; at < line.size() && spaces < 5; ++at)
                if (line[at] == ' ')
                    ++spaces;
        }
    }
    for (; at < line.size(); ++at) {
        if (line[at] == '\\' && at + 1 < line.size()) {
            record.path += line[at + 1] == 'n' ? '\n' : line[at + 1];
            ++at;
        } else {
            record.path += line[at];
        }
    }
    return record;
}

// For the tests of a run killed half-way: ZIREZUDIZ_TEST_KILL_AT=<kind><n> (such as "W3" or "R1")
// kills the process once the n-th record of that kind is on disk, before the change it notes. (A
// fault at any file operation, a record included, is FileFaults.h's.)
void killWhenAsked(char kind) {
    static const char* const asked = std::getenv("ZIREZUDIZ_TEST_KILL_AT");
    static std::atomic<long> seen[128] = {};
    if (!asked || asked[0] != kind)
        return;
    if (++seen[static_cast<unsigned char>(kind)] == std::atol(asked + 1))
        ::raise(SIGKILL);
}

// Appends one whole line and flushes it; on any failure the file is cut back to where it ended, so
// that no partial line is left for the next record to run into. Sets errno on failure.
bool appendTo(int fd, const JournalRecord& record) {
    const std::string line = encode(record);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    // Named by its kind too, so that a test can tell a rollback's records from the run's.
    int why = writeWhole(fd, line.data(), line.size(), std::string(1, record.kind) + " " + record.path,
                         FileOperation::record);
    if (why == 0 && ::fdatasync(fd) != 0)
        why = errno;
    if (why != 0) {
        if (end >= 0 && ::ftruncate(fd, end) == 0)
            (void)::fdatasync(fd);
        errno = why;
        return false;
    }
    killWhenAsked(record.kind);
    return true;
}

// A file whose last line was cut short by a crash: cut back to the end of its last whole line.
bool cutTornTail(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    off_t end = info.st_size;
    char c = '\n';
    while (end > 0 && ::pread(fd, &c, 1, end - 1) == 1 && c != '\n')
        --end;
    if (end == info.st_size)
        return true;
    return ::ftruncate(fd, end) == 0 && ::fdatasync(fd) == 0;
}

std::string journalName;
std::optional<Error> journalBroken;

// Under journalMutex. A journal that failed once refuses every later change: its records could
// not describe them.
bool record(JournalRecord entry) {
    if (journalFile < 0)
        return true;
    if (journalBroken)
        return false;
    if (appendTo(journalFile, entry))
        return true;
    const int why = errno;
    journalBroken = Error{why, "the run's journal " + journalName + " could not be written (" +
                                   std::strerror(why) + "), so the run changes nothing more in the home"};
    return false;
}

} // namespace

JournalFileId JournalFileId::of(const struct stat& info) {
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

JournalFileId JournalFileId::at(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return {};
    return of(info);
}

bool JournalFileId::operator==(const JournalFileId& other) const {
    if (present != other.present)
        return false;
    return !present ||
           (device == other.device && inode == other.inode && size == other.size &&
            modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec);
}

std::string journalPath(const std::string& path) {
    std::error_code error;
    const fs::path full = fs::absolute(path, error).lexically_normal();
    if (!full.has_filename() || !full.has_parent_path())
        return full.string();
    const fs::path folder = fs::weakly_canonical(full.parent_path(), error);
    return error ? full.string() : (folder / full.filename()).string();
}

void openJournal() {
    std::lock_guard lock(journalMutex);
    journal.emplace();
}

bool openJournal(const std::string& file) {
    std::lock_guard lock(journalMutex);
    if (journalFile >= 0)
        ::close(journalFile);
    journalFile = createFile(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int why = errno;
    journal.emplace();
    journalName = file;
    journalBroken.reset();
    if (journalFile < 0) {
        errno = why;
        return false;
    }
    // The journal's own name must outlast a crash before the first record counts on it: a journal
    // whose name may still vanish is no journal, and the run does not start.
    if (const int flushed = flushPath(fs::path(file).parent_path().string())) {
        ::close(journalFile);
        journalFile = -1;
        errno = flushed;
        return false;
    }
    return true;
}

bool noteChange(const std::string& path) {
    std::lock_guard lock(journalMutex);
    if (!journal)
        return true;
    std::string full = journalPath(path);
    if (std::find(journal->begin(), journal->end(), full) != journal->end())
        return !journalBroken;
    if (!record({'N', full, {}}))
        return false;
    journal->push_back(std::move(full));
    return true;
}

bool noteWritten(const std::string& path, const JournalFileId& id) {
    std::lock_guard lock(journalMutex);
    return !journal || record({'W', journalPath(path), id});
}

bool noteLeft(const std::string& path) {
    return noteWritten(path, JournalFileId::at(path));
}

bool noteMadeFolder(const std::string& path) {
    std::lock_guard lock(journalMutex);
    return !journal || record({'D', journalPath(path), {}});
}

bool noteTemporary(const std::string& path) {
    std::lock_guard lock(journalMutex);
    return !journal || record({'T', journalPath(path), {}});
}

std::optional<Error> journalFailure() {
    std::lock_guard lock(journalMutex);
    return journalBroken;
}

Error journalRefused(const std::string& path) {
    std::unique_lock lock(journalMutex);
    const bool broken = journalBroken.has_value();
    const Error why = journalBroken.value_or(Error{EIO, "the run's journal could not be written"});
    lock.unlock();
    // Every later change is refused for the same reason: the user reads it once, and each file's
    // own warning that repeats it goes with the diagnostics.
    if (broken)
        warnCause(why.message);
    return Error{why.code, "Could not change " + path + ": " + why.message};
}

bool appendJournalRecord(const std::string& file, const JournalRecord& entry) {
    const int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = cutTornTail(fd) && appendTo(fd, entry);
    const int why = errno;
    ::close(fd);
    errno = why;
    return written;
}

std::optional<std::vector<JournalRecord>> readJournal(const std::string& file) {
    std::vector<JournalRecord> records;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    // A last line cut by a crash has no line end: its change never began.
    while (std::getline(in, line) && !in.eof()) {
        auto entry = decode(line);
        if (!entry)
            return std::nullopt;
        records.push_back(std::move(*entry));
    }
    if (in.bad())
        return std::nullopt;
    return records;
}

std::vector<std::string> closeJournal() {
    // A deferred write still on its way is the run's too.
    settleWrites();
    std::lock_guard lock(journalMutex);
    std::vector<std::string> paths = journal ? std::move(*journal) : std::vector<std::string>();
    journal.reset();
    if (journalFile >= 0)
        ::close(journalFile);
    journalFile = -1;
    return paths;
}

} // namespace platform
