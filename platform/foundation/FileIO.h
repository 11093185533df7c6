#pragma once

// Whole-file reading and atomic writing. Every file that holds user data is written through
// writeFileAtomically: the bytes go to a temporary file beside the target, are flushed to disk,
// and the temporary file is renamed over the target, so a reader sees the old file or the new
// one, never a torn one; then the folder is flushed too, so that the rename itself survives a
// power cut. Failures come back as errors (and are logged); nothing fails silently.
//
// Rewriting a file with the bytes this process last wrote to it writes nothing, as long as the
// file is still the one it wrote (same inode, size and modification time): the periodic saves of
// settings and days that did not change then cost a comparison, not a flush to disk. (Files over
// 8 MB, such as exports, are always written.)

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Refuses what is not a regular file (a FIFO, a device, a folder) without blocking on it.
Expected<Data> readFile(const std::string& path);
// The same, for files that are never legitimately larger than `largest` bytes (a settings file, a
// day): a larger one is refused before it is read, so that a damaged file cannot fill the memory.
Expected<Data> readFile(const std::string& path, uint64_t largest);

// Writes with owner-only permissions (0600) unless the target exists, whose mode is kept.
Expected<void> writeFileAtomically(const std::string& path, const uint8_t* bytes, size_t size);
Expected<void> writeFileAtomically(const std::string& path, const Data& bytes);
Expected<void> writeFileAtomically(const std::string& path, std::string_view text);
// Takes the bytes over: a deferred write (below) then needs no copy.
Expected<void> writeFileAtomically(const std::string& path, Data&& bytes);

// For files that can be fetched again (caches): replaced atomically like the above, so a reader
// never sees a torn file, but neither the file nor its folder is flushed to disk, so the call
// costs no wait on a busy disk. After a power cut the file may hold the old bytes or none.
Expected<void> writeCacheFileAtomically(const std::string& path, std::string_view bytes);

// Makes a new file "<path>.tmp-XXXXXX" (six random letters and digits) once `note` has taken its
// name (a journal's record of it), so that a run killed in between leaves no temporary its journal
// does not name; `temporary` gets the name. The open descriptor (owner-only), or -1 with errno set:
// ECANCELED when `note` refused the name.
int createTemporaryBeside(const std::string& path, std::string& temporary,
                          const std::function<bool(const std::string&)>& note);

// A file made beside an output, to be renamed over it once whole: an output that is a link is
// written through it, as a shell's redirection writes, so `target` is the file the link names.
// The new file takes the target's mode, or 0666 less the umask for a new output. The errno of a
// failure.
struct FileBeside {
    std::string target;
    std::string temporary;
    int fd = -1;
};
Expected<FileBeside> createFileBeside(const std::string& path);
// A user's output (a tool's --out file, a screenshot's text) written whole through
// createFileBeside: a new file follows the umask, as a shell's redirection makes it. Unlike the
// home's files it is not logged on failure: the caller reports it, once.
Expected<void> writeOutputFile(const std::string& path, std::string_view bytes);
// Outputs that belong together (a picture and its text): every one is written whole beside its
// target before the first is renamed over its target, so a file that cannot be written leaves
// every target as it was. The renames follow one another; a file system that refuses one midway
// leaves the earlier ones replaced, and says which one failed.
Expected<void> writeOutputFiles(const std::vector<std::pair<std::string, std::string_view>>& files);

// Why the latest write of `path` failed, when it did, deferred writes included (it waits for them);
// a write of the file that goes through clears it. The run command tells by it a day that could
// not be stored from one that had nothing to store.
std::optional<Error> failedWrite(const std::string& path);
// Every file whose latest write failed, in the order the failures came in.
std::vector<std::pair<std::string, Error>> failedWrites();
// A write of `path` that failed before it reached the file (its bytes could not be made): kept as
// that file's failed write, until a write of the file goes through.
void noteFailedWrite(const std::string& path, Error error);
// The same for a file written by other means (a download's pieces), said as writeFileAtomically
// says its own failures: a full disk once, with the first file it stopped.
void warnFailedWrite(const std::string& path, Error error);
// Whether `error`, met writing `path`, is a full disk that was said already: a writer with a
// warning of its own then logs it instead. A full disk not said yet counts as said from now on.
bool fullDiskSaid(const std::string& path, const Error& error);
// Removes a file of the home as a write of "no file": it waits for the writes handed over, and a
// removal that goes through (or finds no file) clears the file's failed write, as a write would.
Expected<void> removeWrittenFile(const std::string& path);
void forgetFailedWrites();

// How many times writeFileAtomically has replaced a file in this process; tests read it to see
// whether a save wrote.
uint64_t atomicWriteCount();

// While one is alive on a thread, the atomic writes made there leave flushing their folders to it,
// and it flushes each folder once when it ends: a save of several files into one folder (the
// autosave's day and settings) then costs one folder flush, not one a file. Each file's own
// bytes are flushed as always, before its rename.
//
//   { FolderSyncBatch batch; writeFileAtomically(day, ...); writeFileAtomically(settings, ...); }
class FolderSyncBatch {
public:
    FolderSyncBatch();
    ~FolderSyncBatch();
    FolderSyncBatch(const FolderSyncBatch&) = delete;
    FolderSyncBatch& operator=(const FolderSyncBatch&) = delete;
    void add(const std::string& folder);

private:
    FolderSyncBatch* m_outer;
    std::vector<std::string> m_folders;
};

// How many folder flushes this process has made; tests read it.
uint64_t folderSyncCount();

// While one is alive on a thread, the atomic writes made there are handed to the process's writer
// thread and return at once: the periodic autosave then costs its encoding, not the flushes to
// disk. Each file is still written atomically and durably, in order, folders flushed once a round.
// A file handed over again before its earlier bytes went out is written once, with the newer
// bytes, which hold everything the older did. Rounds start at most every 50 ms (at once for a
// write after a quiet spell, or when someone waits), so a burst of saves costs a few flushes. A write that
// fails is logged by the writer, and the bytes this process last wrote are not remembered, so the next save
// writes the whole file again.
//
//   { DeferredWrites deferred; writeFileAtomically(day, ...); writeFileAtomically(settings, ...); }
//
// Nothing sees a file before its deferred write: readFile, writeFileAtomically outside the scope,
// the FileManager's calls and settleWrites() wait for every write handed over, and so does the
// process when it exits normally. Code that reads or removes files by other means calls
// settleWrites() first.
class DeferredWrites {
public:
    DeferredWrites();
    ~DeferredWrites();
    DeferredWrites(const DeferredWrites&) = delete;
    DeferredWrites& operator=(const DeferredWrites&) = delete;

private:
    DeferredWrites* m_outer;
};

// Waits until every deferred write handed over so far is on disk (or has failed and been logged).
void settleWrites();

// What the writer thread has done: files written (or failed) and the time it spent.
struct DeferredWriteFigures {
    uint64_t files = 0;
    uint64_t rounds = 0;
    double seconds = 0.0;
};
DeferredWriteFigures deferredWriteFigures();

} // namespace platform
