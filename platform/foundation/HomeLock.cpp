#include "platform/foundation/HomeLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {
namespace fs = std::filesystem;
} // namespace

Expected<HomeLock> HomeLock::take(const std::string& root, const std::vector<std::string>& folders) {
    std::error_code error;
    fs::create_directories(root, error);
    if (error)
        return Error{error.value(), "cannot make the home folder " + root + ": " + error.message()};
    HomeLock held;
    auto lock = [&](const std::string& path, int flags, const std::string& what) -> Expected<void> {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
        if (fd < 0)
            return Error{errno, "cannot lock " + what + ": " + std::strerror(errno)};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            if (why == EWOULDBLOCK)
                return Error{why, what + " is in use by another run"};
            return Error{why, "cannot lock " + what + ": " + std::strerror(why)};
        }
        held.m_locks.push_back(fd);
        return {};
    };
    // The same lock file a run takes.
    if (auto taken =
            lock((fs::path(root) / ".zirezudiz.lock").string(), O_RDWR | O_CREAT, "the home folder " + root);
        !taken)
        return taken.error();
    for (const std::string& folder : folders) {
        const fs::path path = fs::path(root) / folder;
        if (!fs::is_directory(path, error))
            continue;
        if (auto taken = lock(path.string(), O_RDONLY | O_DIRECTORY,
                              "the folder " + fs::weakly_canonical(path, error).string());
            !taken)
            return taken.error();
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
