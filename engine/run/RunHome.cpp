#include "engine/run/RunHome.h"

#include "engine/run/RunHomeFiles.h"
#include "platform/foundation/FileFaults.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WriteCheck.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

} // namespace

// The atomic writer's temporaries: "<target>.tmp-" and the six characters mkstemp chose.
bool isStaleTemporary(std::string_view name) {
    constexpr std::string_view kMark = ".tmp-";
    constexpr size_t kRandom = 6;
    if (name.size() < kMark.size() + kRandom + 1)
        return false;
    const size_t mark = name.size() - kRandom - kMark.size();
    if (name.substr(mark, kMark.size()) != kMark)
        return false;
    for (char c : name.substr(name.size() - kRandom))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

namespace {

// The folders from the outermost one missing down to `home` itself; empty when the home exists.
std::vector<fs::path> missingFolders(const fs::path& home) {
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path folder = home; folder.has_relative_path() && !fs::exists(fs::symlink_status(folder, error));
         folder = folder.parent_path())
        missing.insert(missing.begin(), folder);
    return missing;
}

} // namespace

platform::Expected<RunHome> RunHome::open(const std::string& root, const DayReader& readDay) {
    if (root.empty())
        return platform::Error{EINVAL, "the home folder is an empty name"};
    std::error_code error;
    fs::path full = fs::absolute(root, error).lexically_normal();
    if (!full.has_filename())
        full = full.parent_path();
    // A run that fails on a home it made removes it, and the lock file with it, while this run
    // starts: then the folders are made again and the lock taken on the new file.
    for (int attempt = 0;; ++attempt) {
        const auto status = fs::status(root, error);
        if (error.value() == ELOOP)
            return platform::Error{ELOOP, "the home folder " + root + " is a loop of symbolic links"};
        if (fs::exists(status) && !fs::is_directory(status))
            return platform::Error{ENOTDIR, "the home folder " + root + " is not a folder"};
        RunHome home(root, -1);
        for (const fs::path& folder : missingFolders(full)) {
            // One made meanwhile by another program is not this run's to remove.
            if (!platform::faultPoint(platform::FileOperation::makeFolder, folder.string(), error) &&
                fs::create_directory(folder, error))
                home.m_made.push_back(folder);
            else if (error) {
                home.removeWhatTheRunMade();
                return platform::Error{error.value(),
                                       "cannot make the home folder " + root + ": " + error.message()};
            }
        }
        // Owner-only, as the folders inside it are.
        if (!home.m_made.empty() && home.m_made.back() == full)
            fs::permissions(full, fs::perms::owner_all, error);
        if (::access(root.c_str(), R_OK | W_OK | X_OK) != 0) {
            const int why = errno;
            home.removeWhatTheRunMade();
            return platform::Error{why,
                                   "cannot write in the home folder " + root + ": " + std::strerror(why)};
        }
        const std::string lockPath = (fs::path(root) / kLockFile).string();
        bool opened = false;
        auto lock = platform::HomeLock::lockFile(lockPath, opened);
        if (lock) {
            home.m_lock = lock->fd;
            home.m_madeLock = lock->made;
            // Every folder a killed run may have written is held before its undo reads any of them.
            if (auto held = home.lockFolders(); !held) {
                home.removeWhatTheRunMade();
                return held.error();
            }
            // Read before the undo removes the mark.
            const auto leftMade = run_home::madeForTheHome(fs::path(root) / kSnapshotFolder);
            if (auto cleared = recoverLeftSnapshot(root, readDay); !cleared) {
                home.removeWhatTheRunMade();
                return cleared.error();
            }
            home.takeOverWhatWasMade(leftMade, full);
            // The undo removes the folders a killed run made, when empty: this run writes in the
            // folders there now.
            if (auto held = home.lockFoldersAfterUndo(); !held) {
                home.removeWhatTheRunMade();
                return held.error();
            }
            return home;
        }
        const int why = lock.error().code;
        home.removeWhatTheRunMade();
        if (why == EWOULDBLOCK)
            return platform::Error{why, "the home folder " + root + " is in use by another run"};
        if ((why == ESTALE || why == ENOENT) && attempt < 3)
            continue;
        if (why == ESTALE)
            return platform::Error{EAGAIN, "cannot lock the home folder " + root +
                                               ": another run keeps removing its lock file"};
        if (!opened)
            return platform::Error{why,
                                   "cannot write in the home folder " + root + ": " + std::strerror(why)};
        return platform::Error{why, "cannot lock the home folder " + root + ": " + std::strerror(why)};
    }
}

RunHome::RunHome(RunHome&& other) noexcept
    : m_root(std::move(other.m_root)), m_lock(std::exchange(other.m_lock, -1)),
      m_madeLock(std::exchange(other.m_madeLock, false)), m_made(std::move(other.m_made)),
      m_snapshotTaken(std::exchange(other.m_snapshotTaken, false)), m_folders(std::move(other.m_folders)),
      m_kept(std::move(other.m_kept)), m_linkLocks(std::move(other.m_linkLocks)),
      m_lockedIds(std::move(other.m_lockedIds)), m_writtenIds(std::move(other.m_writtenIds)),
      m_refused(std::move(other.m_refused)), m_checksWrites(std::exchange(other.m_checksWrites, false)) {
    other.m_made.clear();
    other.m_linkLocks.clear();
    other.m_lockedIds.clear();
    other.m_writtenIds.clear();
    if (m_checksWrites)
        platform::setWriteCheck([this](const std::string& folder) { return checkWrite(folder); });
}

RunHome::~RunHome() {
    // The next run may take the home as soon as the lock goes: every write is in place by then.
    platform::settleWrites();
    if (m_checksWrites) {
        platform::setWriteCheck({});
        // A refusal of this home's writes stood for this home only.
        platform::forgetCauses();
    }
    if (m_lock >= 0)
        ::close(m_lock);
    for (int lock : m_linkLocks)
        ::close(lock);
}

size_t RunHome::removeStaleTemporaries() {
    size_t removed = 0;
    for (const char* folder : kWrittenFolders) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path(m_root) / folder, error)) {
            if (!entry.is_regular_file(error) || !isStaleTemporary(entry.path().filename().string()))
                continue;
            // Through the journal: a failed run puts it back.
            if (!platform::noteChange(entry.path().string()) ||
                !platform::noteWritten(entry.path().string(), {}))
                return removed;
            if (!platform::faultPoint(platform::FileOperation::remove, entry.path().string(), error) &&
                fs::remove(entry.path(), error)) {
                platform::warn("Removed " + entry.path().string() + ", left by a run that did not finish");
                ++removed;
            } else if (error) {
                // Harmless where it is: the next run tries again.
                platform::warn("Could not remove " + entry.path().string() +
                               ", left by a run that did not finish: " + error.message());
            }
        }
    }
    return removed;
}

// A killed run that made the home is undone down to an empty folder and its lock file: this run
// takes them as its own, so that when it fails too the home is as it was before both, with no
// folder where there was none. Only where the undo left nothing else: a home that holds anything
// is one a run kept.
void RunHome::takeOverWhatWasMade(const std::vector<fs::path>& made, const fs::path& full) {
    if (made.empty())
        return;
    const run_home::Contents contents = run_home::contentsOf(m_root, true);
    if (!contents.folders.empty() || !contents.files.empty() || !contents.symlinks.empty() ||
        !contents.others.empty() || contents.unreadable)
        return;
    for (const fs::path& path : made) {
        if (path == full / kLockFile) {
            m_madeLock = true;
            continue;
        }
        // Only the home and the folders above it, where they are now: a moved home's old path is
        // another folder.
        const fs::path relative = full.lexically_relative(path);
        if (relative.empty() || *relative.begin() == ".." ||
            std::find(m_made.begin(), m_made.end(), path) != m_made.end())
            continue;
        m_made.push_back(path);
    }
    std::sort(m_made.begin(), m_made.end(),
              [](const fs::path& a, const fs::path& b) { return a.string().size() < b.string().size(); });
}

// The lock file when this run made it, then each folder made for the home, innermost first and
// only while it is empty: whatever another program put there meanwhile stays, with its folders.
void RunHome::removeWhatTheRunMade() {
    std::error_code error;
    if (m_madeLock)
        fs::remove(fs::path(m_root) / kLockFile, error);
    m_madeLock = false;
    for (auto folder = m_made.rbegin(); folder != m_made.rend(); ++folder)
        if (::rmdir(folder->c_str()) != 0)
            break;
    m_made.clear();
}

bool namesTheSameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

platform::Expected<void> checkWritable(const std::string& path, const std::string& what) {
    std::error_code error;
    if (path.empty() || path.ends_with('/'))
        return platform::Error{EISDIR, "cannot write " + what + " \"" + path + "\": not a file name"};
    if (fs::is_directory(path, error))
        return platform::Error{EISDIR, "cannot write " + what + " \"" + path + "\": it is a folder"};
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    if (!fs::is_directory(folder, error))
        return platform::Error{ENOENT,
                               "cannot write " + what + " " + path + ": no folder " + folder.string()};
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return platform::Error{EACCES, "cannot write " + what + " " + path + ": the folder is not writable"};
    return {};
}
