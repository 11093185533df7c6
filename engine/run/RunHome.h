#pragma once

// The home folder a run works in, held for the run's length. Opening it checks that it can be
// used (a folder, or one that can be made, that this user can write), takes an exclusive lock on
// a lock file inside it, so that a second run on the same folder is refused instead of both
// saving over each other's day, and removes the temporary files an earlier run left behind when
// it was killed between writing and renaming. Only names of the shape the atomic writer makes
// ("<name>.tmp-XXXXXX") in the standard folders are removed; nothing else is touched.
//
//   auto home = RunHome::open("/tmp/zz");   // error: not a folder, not writable, in use
//   home->takeSnapshot();                   // before the replay
//   ... home->rollBack() on failure, home->dropSnapshot() on success
//                                           // the lock holds while `home` lives
//
// A snapshot is a hard link to every file in the home, at any depth. Every file that holds user
// data is replaced by renaming a new file over it, never rewritten in place, so the links keep the
// files as they were; rolling back renames them back and removes the files and folders the run
// added. A home the run made is removed whole, with the parent folders made for it.
// A run that fails part-way (a script naming a button that never shows) thus leaves the home as
// it found it, and a corrected second run does not count the day twice.

#include "platform/foundation/Expected.h"

#include <filesystem>
#include <string>
#include <vector>

class RunHome {
public:
    static constexpr const char* kLockFile = ".zirezudiz.lock";
    static constexpr const char* kSnapshotFolder = ".zirezudiz-snapshot";

    static platform::Expected<RunHome> open(const std::string& root);

    RunHome(RunHome&& other) noexcept
        : m_root(std::move(other.m_root)), m_lock(other.m_lock), m_removed(other.m_removed),
          m_made(std::move(other.m_made)), m_folders(std::move(other.m_folders)) {
        other.m_lock = -1;
    }
    RunHome& operator=(RunHome&&) = delete;
    RunHome(const RunHome&) = delete;
    ~RunHome();

    const std::string& root() const { return m_root; }

    platform::Expected<void> takeSnapshot();
    void rollBack();
    void dropSnapshot();
    // How many stale temporary files open() removed.
    size_t removedTemporaries() const { return m_removed; }

private:
    RunHome(std::string root, int lock) : m_root(std::move(root)), m_lock(lock) {}

    std::string m_root;
    int m_lock = -1;
    size_t m_removed = 0;
    // The outermost folder the run made for the home, when it made one: rolling back removes it.
    std::string m_made;
    // The home's folders when the snapshot was taken, by their paths inside it.
    std::vector<std::filesystem::path> m_folders;
};

// True when both paths name one existing file (hard links and other spellings included).
bool sameFile(const std::string& a, const std::string& b);

// Whether a file could be written at `path`: its folder exists and takes files. `what` names the
// file in the message ("the speaker's file").
platform::Expected<void> checkWritable(const std::string& path, const std::string& what);
