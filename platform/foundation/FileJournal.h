#pragma once

// The journal of a run: while it is open, every path the file layer (writeFileAtomically, the
// FileManager) is about to write, replace, remove or move is noted, by the path it resolves to
// (its folder's links followed), so that a failed run can undo exactly what it changed and leave
// alone what other programs wrote meanwhile. Writers that go around the file layer (a log
// appended in place) note their paths themselves.
//
// A journal opened on a file is kept on disk too, each record flushed before the change it
// describes, so that a run killed half-way can be undone by the next one. A record that cannot be
// written and flushed refuses its change: the note returns false, the writer does not make the
// change and fails, and every later note is refused too (journalFailure() says why). A record cut
// short is cut off the file before the next one is appended; a reader ignores a last line with no
// end. The records:
//   N <path>        the path is about to change for the first time
//   W <path> <id>   the run is about to leave this file (device, inode, size, modification time),
//                   or no file ("-"), at the path
//   D <path>        a folder the run made
//   T <path>        a temporary file the run made, removed when left behind
//   R <path> <id>   a rollback is about to put this file (or no file) back at the path
//   E <name>        a rollback is about to keep an earlier version under this name (relative)
//   C <home>        the run is done and kept: nothing of it is undone, whatever follows
//   K <home>        the undo of a run that was killed (not a failed run's rollback) has begun
//
//   platform::openJournal(file); ... the run ...; auto changed = platform::closeJournal();

#include "platform/foundation/Expected.h"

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
// Each note returns false when its record is not on disk: the change it announces must not be made.
[[nodiscard]] bool noteChange(const std::string& path);
// The run is about to leave `id` at `path` (after noteChange).
[[nodiscard]] bool noteWritten(const std::string& path, const JournalFileId& id);
// For writers that change a path in place or remove it: called once they are done, records what
// is at the path now (or no file) as the run's own, so that a rollback leaves it alone once another
// program has changed it. Its failure needs nothing from the writer: the path's first record is on
// disk, so a rollback puts it back, and the run fails on journalFailure().
bool noteLeft(const std::string& path);
// After the folder is made (it is removed again when this returns false).
[[nodiscard]] bool noteMadeFolder(const std::string& path);
[[nodiscard]] bool noteTemporary(const std::string& path);
// Why the journal refuses changes (the journal file and the system's reason), once a record could
// not be written; nullopt while every record went to disk.
std::optional<Error> journalFailure();
// The error a writer returns for a change to `path` the journal refused.
Error journalRefused(const std::string& path);
// Appends a record to a journal file outside an open journal (a rollback's own steps).
bool appendJournalRecord(const std::string& file, const JournalRecord& record);
// The records of a journal file; nullopt when it cannot be read or a whole line in it is not a
// record (a last line with no end is a record cut short, and ignored).
std::optional<std::vector<JournalRecord>> readJournal(const std::string& file);
// The paths noted since openJournal(), each once, in the order first noted; the journal closes.
// Waits for the deferred writes first: they are the run's too.
std::vector<std::string> closeJournal();

} // namespace platform
