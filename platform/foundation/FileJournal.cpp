#include "platform/foundation/FileJournal.h"

#include "platform/foundation/FileIO.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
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
    if (line.size() < 2 || line[1] != ' ' || std::string("NWDTR").find(line[0]) == std::string::npos)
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
// kills the process once the n-th record of that kind is on disk, before the change it notes.
void killWhenAsked(char kind) {
    static const char* const asked = std::getenv("ZIREZUDIZ_TEST_KILL_AT");
    static std::atomic<long> seen[128] = {};
    if (!asked || asked[0] != kind)
        return;
    if (++seen[static_cast<unsigned char>(kind)] == std::atol(asked + 1))
        ::raise(SIGKILL);
}

bool appendTo(int fd, const JournalRecord& record) {
    const std::string line = encode(record);
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    const bool flushed = ::fdatasync(fd) == 0;
    killWhenAsked(record.kind);
    return flushed;
}

// Under journalMutex.
void record(JournalRecord entry) {
    if (journalFile >= 0)
        (void)appendTo(journalFile, entry);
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
    journalFile = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    journal.emplace();
    if (journalFile < 0)
        return false;
    // The journal's own name must outlast a crash before the first record counts on it.
    const int folder = ::open(fs::path(file).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void noteChange(const std::string& path) {
    std::lock_guard lock(journalMutex);
    if (!journal)
        return;
    std::string full = journalPath(path);
    if (std::find(journal->begin(), journal->end(), full) != journal->end())
        return;
    record({'N', full, {}});
    journal->push_back(std::move(full));
}

void noteWritten(const std::string& path, const JournalFileId& id) {
    std::lock_guard lock(journalMutex);
    if (journal)
        record({'W', journalPath(path), id});
}

void noteLeft(const std::string& path) {
    noteWritten(path, JournalFileId::at(path));
}

void noteMadeFolder(const std::string& path) {
    std::lock_guard lock(journalMutex);
    if (journal)
        record({'D', journalPath(path), {}});
}

void noteTemporary(const std::string& path) {
    std::lock_guard lock(journalMutex);
    if (journal)
        record({'T', journalPath(path), {}});
}

bool appendJournalRecord(const std::string& file, const JournalRecord& entry) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = appendTo(fd, entry);
    ::close(fd);
    return written;
}

std::vector<JournalRecord> readJournal(const std::string& file) {
    std::vector<JournalRecord> records;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    // A last line cut by a crash has no line end: its change never began.
    while (std::getline(in, line) && !in.eof())
        if (auto entry = decode(line))
            records.push_back(std::move(*entry));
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
