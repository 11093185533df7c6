#pragma once

// The journal of a run: while it is open, every path the file layer (writeFileAtomically, the
// FileManager) is about to write, replace, remove or move is noted, by the path it resolves to
// (its folder's links followed), so that a failed run can undo exactly what it changed and leave
// alone what other programs wrote meanwhile. Writers that go around the file layer (a log
// appended in place) note their paths themselves.
//
// A journal opened on a file is kept on disk too, each record flushed before the change it
// describes, so that a run killed half-way can be undone by the next one:
//   N <path>        the path is about to change for the first time
//   W <path> <id>   the run is about to leave this file (device, inode, size, modification time),
//                   or no file ("-"), at the path
//   D <path>        a folder the run made
//   T <path>        a temporary file the run made, removed when left behind
//   R <path> <id>   a rollback is about to put this file (or no file) back at the path
//
//   platform::openJournal(file); ... the run ...; auto changed = platform::closeJournal();

#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace platform {

// A file's identity as the journal records it; `present` false is "no file at the path".
struct JournalFileId {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    static JournalFileId of(const struct stat& info);
    // What is at `path` now (the link itself, not what it leads to).
    static JournalFileId at(const std::string& path);
    bool operator==(const JournalFileId& other) const;
};

struct JournalRecord {
    char kind = 'N';
    std::string path;
    JournalFileId id;
};

void openJournal();
// Also writes every record to `file`, flushed to disk before the change it notes. Fails (returns
// false) when the file cannot be made.
bool openJournal(const std::string& file);
// The path as the journal keeps it: absolute, its folder's links followed.
std::string journalPath(const std::string& path);
void noteChange(const std::string& path);
// The run is about to leave `id` at `path` (after noteChange).
void noteWritten(const std::string& path, const JournalFileId& id);
// For writers that change a path in place or remove it: called once they are done, records what
// is at the path now (or no file) as the run's own, so that a rollback leaves it alone once another
// program has changed it.
void noteLeft(const std::string& path);
void noteMadeFolder(const std::string& path);
void noteTemporary(const std::string& path);
// Appends a record to a journal file outside an open journal (a rollback's own steps).
bool appendJournalRecord(const std::string& file, const JournalRecord& record);
std::vector<JournalRecord> readJournal(const std::string& file);
// The paths noted since openJournal(), each once, in the order first noted; the journal closes.
// Waits for the deferred writes first: they are the run's too.
std::vector<std::string> closeJournal();

} // namespace platform
