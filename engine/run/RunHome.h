#pragma once

// The home folder a run works in, held for the run's length. Opening it checks that it can be
// used (a folder, or one that can be made, that this user can write) and takes an exclusive lock
// on a lock file inside it, so that a second run on the same folder is refused instead of both
// saving over each other's day.
//
//   auto home = RunHome::open("/tmp/zz");   // error: not a folder, not writable, in use
//   home->takeSnapshot();                   // before anything is written; an error refuses the run
//   home->removeStaleTemporaries();
//   ... home->rollBack() on failure, home->dropSnapshot() on success
//                                           // the lock holds while `home` lives
//
// The snapshot keeps every file of the home, at any depth, folders that the home links to
// included, so that a failed run can put back what it changed and a corrected second run does not
// count the day twice. A file is kept as a hard link, since the files that hold user data are
// replaced by renaming a new file over them, never rewritten in place; a file that is written in
// place (the zip log) or that cannot be linked (another file system, a link the system refuses) is
// kept as a copy. A snapshot that cannot be completed is an error, and leaves nothing behind. The
// folders it writes into are locked too, so that two homes sharing one cannot both write there.
// The snapshot holds a list of what it kept, and the run's journal (platform::openJournal) beside
// it on disk: each change is recorded and flushed before it is made. Rolling back puts back only
// the paths the journal names, and each only while it is still the run's own (a file the run left
// there, by device, inode, size and modification time, or the one it found); a file another program changed
// since stays, and its earlier version is kept in kEarlierFolder. A folder the run made goes only
// when empty. A journal left by a killed run is rolled back when the home is next opened, before
// anything in it is read; when that cannot be done the run is refused and the snapshot kept. The
// list names the folders the run opened (the home, each folder it links to) by their identity: a
// journal is undone only where they are the same folders, each path read as relative to its folder,
// and one that names a path outside them, is damaged or is not this home's is refused untouched.

#include "platform/foundation/Expected.h"
#include "platform/foundation/HomeLock.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

class RunHome {
public:
    static constexpr const char* kLockFile = ".zirezudiz.lock";
    static constexpr const char* kSnapshotFolder = platform::HomeLock::kSnapshotFolder;
    // Where a rollback keeps the earlier version of a file another program changed after the run.
    static constexpr const char* kEarlierFolder = ".zirezudiz-earlier";
    // The folders whose files a run may write (only their own files, not their subfolders); each
    // is locked in itself while the run holds the home.
    static constexpr const char* kWrittenFolders[] = {"",
                                                      "Documents",
                                                      "Library",
                                                      "Library/Preferences",
                                                      "Library/Caches",
                                                      "Library/Outbox",
                                                      "Library/Drafts",
                                                      "Library/Crash Notices",
                                                      "tmp"};

    // A day file as the undo of a killed run names it: the date it is stored under and its steps,
    // read by the caller with the model's reader (the home knows files, not days); nullopt for a
    // file that is not a day file or cannot be read.
    struct StoredDay {
        std::string date;
        uint64_t steps = 0;
    };
    using DayReader = std::function<std::optional<StoredDay>(const std::string& path)>;

    // `readDay` names the days that the undo of a killed run takes back, with their steps.
    static platform::Expected<RunHome> open(const std::string& root, const DayReader& readDay = {});

    RunHome(RunHome&& other) noexcept;
    RunHome& operator=(RunHome&&) = delete;
    RunHome(const RunHome&) = delete;
    ~RunHome();

    const std::string& root() const { return m_root; }

    // Also refuses a home whose written folder leads to the home itself or a folder that holds it
    // (such a folder cannot be kept apart from the home), and from here on every write of the file
    // layer passes checkWrite() until the home goes.
    platform::Expected<void> takeSnapshot();
    // Before a file is written in `folder` (or in a folder just made there): the home and each of
    // its written folders on the way must still be the folders the run opened and locked (by
    // device and inode), and a folder not held yet (one made since) is locked now. A folder
    // outside the home (an output's) is not the home's to check. Once refused, every later write
    // is refused too, and refusedWrite() says why.
    platform::Expected<void> checkWrite(const std::string& folder);
    std::optional<platform::Error> refusedWrite() const { return m_refused; }
    // Removes the temporary files ("<name>.tmp-XXXXXX") that a run killed between writing and
    // renaming left in the standard folders; only files of that shape, nothing else. Returns how
    // many it removed.
    size_t removeStaleTemporaries();
    // Puts back what the run changed as the snapshot holds it (when one was taken) and removes
    // what the run made; the error names what could not be put back.
    platform::Expected<void> rollBack();
    // Keeps the run: once its journal says so, the copy goes (a copy that cannot be removed is
    // named, and the next run removes it). The error: the journal could not say so, and the run is
    // to be rolled back.
    platform::Expected<void> dropSnapshot();

private:
    // A kept file and how it was kept: a hard link shares the file, so a write in place would
    // change it too; its size and modification time show whether one happened.
    struct Kept {
        std::filesystem::path inside;
        // `other`: a pipe, socket or device, kept as a hard link or made again.
        enum class How { linked, copied, symlink, other } how = How::linked;
        uintmax_t size = 0;
        timespec modified{};
        // The file as the home held it: found so at the end, the run did not touch it.
        dev_t device = 0;
        ino_t inode = 0;
    };

    using FolderId = std::pair<dev_t, ino_t>;

    RunHome(std::string root, int lock) : m_root(std::move(root)), m_lock(lock) {}
    // Locks the folder at `inside` (a path inside the home) unless held already; `written` says it
    // is one of kWrittenFolders, which may not lead to the home or a folder holding it.
    platform::Expected<void> lockFolder(const std::filesystem::path& inside, bool written);
    // Whether the home, and each written folder held, is still the folder it was when locked; the
    // error names the outermost that is not.
    platform::Expected<void> stillTheSame(const std::filesystem::path& inside) const;
    platform::Expected<void> refuse(platform::Error why);
    void removeWhatTheRunMade();
    void takeOverWhatWasMade(const std::vector<std::filesystem::path>& made,
                             const std::filesystem::path& full);
    // Locks each folder the run writes into and each folder the home links to, in itself, besides
    // those held already; on an error the ones held stay held until the home goes.
    platform::Expected<void> lockFolders();
    // After a killed run's undo: the written folders it removed are forgotten, and those there now
    // are locked (a folder made later is locked as it is made).
    platform::Expected<void> lockFoldersAfterUndo();
    platform::Expected<void> lockFolders(const std::vector<std::filesystem::path>& linkedFolders);
    // A killed run's snapshot: its journal is rolled back (what was put back is logged), a snapshot
    // with no journal goes; a folder of that name that no run made is refused, not removed.
    static platform::Expected<void> recoverLeftSnapshot(const std::string& root, const DayReader& readDay);
    // Undoes the journal in the snapshot of `root`; the snapshot goes when every step was done.
    struct Undone {
        std::vector<std::string> putBack;
        // Among those put back: the files the run had made, removed now, and those it had removed,
        // back now.
        std::set<std::string> made;
        std::set<std::string> restored;
        std::vector<std::string> left;
        // The usage agent's records a killed run made, changed or removed, kept as it left them:
        // each path with what the run did to it ("… (made)").
        std::vector<std::string> keptUsage;
        // Put back, but not as it was: a kept hard link written in place since.
        std::vector<std::string> changedInPlace;
        std::vector<std::string> problems;
        // Temporaries the journal names outside the home's folders: left alone.
        std::vector<std::string> outside;
        // The day files among those put back, with the steps the run had left in them and, unless
        // the file was removed, those there now (when they can be read).
        struct Day {
            std::string path;
            StoredDay left;
            bool removed = false;
            std::optional<uint64_t> stepsNow;
        };
        std::vector<Day> days;
        // Nothing was undone: the journal is not this home's, or is damaged.
        std::optional<platform::Error> refused;
        // Nothing was to be undone: the run was done and kept.
        bool kept = false;
    };
    // `killed`: the journal is a killed run's, undone at the next start; unless its rollback had
    // begun (a failed run), the usage agent's records then stay as the run left them, for that start
    // to find its session and queue it as crashed.
    static Undone undo(const std::string& root, const DayReader& readDay = {}, bool killed = false);

    std::string m_root;
    int m_lock = -1;
    bool m_madeLock = false;
    // The folders made for the home, outermost first, the home itself last when the run made it.
    std::vector<std::filesystem::path> m_made;
    bool m_snapshotTaken = false;
    // The home's folders when the snapshot was taken, by their paths inside it, and its files.
    std::vector<std::filesystem::path> m_folders;
    std::vector<Kept> m_kept;
    // The locks on the folders the home links to, held while the home is.
    std::vector<int> m_linkLocks;
    // What those locks hold, and which of them are written folders, by their path in the home.
    std::set<FolderId> m_lockedIds;
    std::map<std::filesystem::path, FolderId> m_writtenIds;
    std::optional<platform::Error> m_refused;
    // This home takes the file layer's write check: it is given back when the home goes.
    bool m_checksWrites = false;
};

// The name of a temporary the file layer writes beside its target ("<name>.tmp-XXXXXX").
bool isStaleTemporary(std::string_view name);

// `path` is `folder` or lies below it, by their names: the undo's test of what a folder held, and
// the outputs' of where they may not go.
bool isBelow(const std::filesystem::path& path, const std::filesystem::path& folder);

// True when both paths name one existing file (hard links and other spellings included).
bool namesTheSameFile(const std::string& a, const std::string& b);

// Whether a file could be written at `path`: its folder exists and takes files. `what` names the
// file in the message ("the speaker's file").
platform::Expected<void> checkWritable(const std::string& path, const std::string& what);

// The folders that the home at `root` reaches through links (at any depth), as they resolve: an
// output in one would land among the home's files as surely as one inside the home.
std::vector<std::string> foldersLinkedFrom(const std::string& root);

// The folders the home at `root` reaches, by identity (device and inode), each with its path in
// the home: the home, every folder below it (links to folders followed) and each written folder
// as it resolves, one that leads out of the home included. An output in any of them, under
// whatever name (a bind mount, a link), would land among the home's files.
std::map<std::pair<dev_t, ino_t>, std::string> foldersOfHome(const std::string& root);

// The regular file below `folder` (links to folders followed) that is the file at `path` under
// another name, a hard link; empty when there is none.
std::string hardLinkedFileIn(const std::string& path, const std::string& folder);
