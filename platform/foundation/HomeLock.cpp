#include "platform/foundation/HomeLock.h"

#include "platform/foundation/FileFaults.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {
namespace fs = std::filesystem;
} // namespace

Expected<HomeLock::LockFile> HomeLock::lockFile(const std::string& path, bool& opened) {
    LockFile held;
    // A lock file already there is not made again: only a new one counts as a file made.
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0) {
        held.fd = -1;
        errno = EEXIST;
    } else {
        held.fd = createFile(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    held.made = held.fd >= 0;
    if (held.fd < 0 && errno == EEXIST)
        held.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    opened = held.fd >= 0;
    const int why = !opened ? errno : ::flock(held.fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    struct stat locked {};
    struct stat named {};
    const bool current = why == 0 && ::fstat(held.fd, &locked) == 0 && ::stat(path.c_str(), &named) == 0 &&
                         locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
    if (current)
        return held;
    if (opened)
        ::close(held.fd);
    // Another holder's file, or one that took the place of ours, is not this call's to remove.
    if (held.made && why != EWOULDBLOCK && why != 0)
        ::unlink(path.c_str());
    return Error{why == 0 ? ESTALE : why, "cannot lock " + path};
}

Expected<int> HomeLock::lockFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    const int why = errno;
    if (fd >= 0)
        ::close(fd);
    return Error{why, "cannot lock " + path};
}

Expected<HomeLock> HomeLock::take(const std::string& root, const std::vector<std::string>& folders) {
    std::error_code error;
    fs::create_directories(root, error);
    if (error)
        return Error{error.value(), "cannot make the home folder " + root + ": " + error.message()};
    HomeLock held;
    auto refused = [](int why, const std::string& what) {
        if (why == EWOULDBLOCK)
            return Error{why, what + " is in use by another run"};
        return Error{why, "cannot lock " + what + ": " + std::strerror(why)};
    };
    // The same lock file a run takes.
    // A run that fails on a home it made removes the lock file as this starts: then it is taken
    // again on the new file.
    bool opened = false;
    auto file = lockFile((fs::path(root) / ".zirezudiz.lock").string(), opened);
    for (int attempt = 0; !file && file.error().code == ESTALE && attempt < 3; ++attempt)
        file = lockFile((fs::path(root) / ".zirezudiz.lock").string(), opened);
    if (!file)
        return refused(file.error().code, "the home folder " + root);
    held.m_locks.push_back(file->fd);
    for (const std::string& folder : folders) {
        const fs::path path = fs::path(root) / folder;
        // Made now, before anything is written in it, so that it is locked from the start: a
        // folder made later would be another home's to take while this one writes there.
        fs::create_directories(path, error);
        if (!fs::is_directory(path, error))
            return Error{error ? error.value() : ENOTDIR, "cannot make the folder " + path.string()};
        auto locked = lockFolder(path.string());
        if (!locked)
            return refused(locked.error().code, "the folder " + fs::weakly_canonical(path, error).string());
        held.m_locks.push_back(*locked);
    }
    return held;
}

std::string HomeLock::leftJournal(const std::string& root) {
    const fs::path journal = fs::path(root) / kSnapshotFolder / kJournalFile;
    std::error_code error;
    return fs::exists(fs::symlink_status(journal, error)) ? journal.string() : std::string();
}

HomeLock::HomeLock(HomeLock&& other) noexcept : m_locks(std::exchange(other.m_locks, {})) {}

HomeLock::~HomeLock() {
    for (int fd : m_locks)
        ::close(fd);
}

} // namespace platform
