#include "engine/run/RunHome.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

// The folders whose files a run may write; only their own files, not their subfolders.
constexpr const char* kFolders[] = {"",   "Documents", "Library", "Library/Preferences", "Library/Caches",
                                    "tmp"};

size_t removeStaleTemporaries(const std::string& root) {
    size_t removed = 0;
    for (const char* folder : kFolders) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path(root) / folder, error)) {
            if (!entry.is_regular_file(error) || !isStaleTemporary(entry.path().filename().string()))
                continue;
            if (fs::remove(entry.path(), error)) {
                platform::log("Removed " + entry.path().string() + ", left by a run that did not finish");
                ++removed;
            }
        }
    }
    return removed;
}

} // namespace

platform::Expected<RunHome> RunHome::open(const std::string& root) {
    if (root.empty())
        return platform::Error{EINVAL, "the home folder is an empty name"};
    std::error_code error;
    const auto status = fs::status(root, error);
    if (fs::exists(status) && !fs::is_directory(status))
        return platform::Error{ENOTDIR, "the home folder " + root + " is not a folder"};
    const bool made = !fs::exists(status);
    if (made) {
        if (!fs::create_directories(root, error))
            return platform::Error{error.value(),
                                   "cannot make the home folder " + root + ": " + error.message()};
        // Owner-only, as the folders inside it are.
        fs::permissions(root, fs::perms::owner_all, error);
    }
    if (::access(root.c_str(), R_OK | W_OK | X_OK) != 0)
        return platform::Error{EACCES, "cannot write in the home folder " + root};
    const std::string lockPath = (fs::path(root) / kLockFile).string();
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return platform::Error{errno,
                               "cannot write in the home folder " + root + ": " + std::strerror(errno)};
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        ::close(lock);
        if (why == EWOULDBLOCK)
            return platform::Error{why, "the home folder " + root + " is in use by another run"};
        return platform::Error{why, "cannot lock the home folder " + root + ": " + std::strerror(why)};
    }
    RunHome home(root, lock);
    home.m_made = made;
    // Only now: a run that holds the lock may still be between writing and renaming.
    home.m_removed = removeStaleTemporaries(root);
    // A killed run's snapshot: what it saved stands, as a killed application's saves do.
    fs::remove_all(fs::path(root) / kSnapshotFolder, error);
    return home;
}

RunHome::~RunHome() {
    // The next run may take the home as soon as the lock goes: every write is in place by then.
    platform::settleWrites();
    if (m_lock >= 0)
        ::close(m_lock);
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

platform::Expected<void> checkWritable(const std::string& path, const std::string& what) {
    std::error_code error;
    if (path.empty() || fs::is_directory(path, error))
        return platform::Error{EISDIR, "cannot write " + what + " \"" + path + "\": not a file name"};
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

namespace {

// The home's own files, by name, in one of its folders.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && name != RunHome::kLockFile)
            names.push_back(name);
    }
    return names;
}

} // namespace

platform::Expected<void> RunHome::takeSnapshot() {
    platform::settleWrites();
    const fs::path snapshot = fs::path(m_root) / kSnapshotFolder;
    std::error_code error;
    for (const char* folder : kFolders) {
        const fs::path from = fs::path(m_root) / folder;
        const fs::path to = snapshot / folder;
        if (!fs::create_directories(to, error) && error)
            return platform::Error{error.value(),
                                   "cannot keep a copy of " + from.string() + ": " + error.message()};
        for (const std::string& name : filesIn(from)) {
            fs::create_hard_link(from / name, to / name, error);
            if (error)
                return platform::Error{error.value(), "cannot keep a copy of " + (from / name).string() +
                                                          ": " + error.message()};
        }
    }
    return {};
}

void RunHome::rollBack() {
    // A write still on its way would land after the files were put back.
    platform::settleWrites();
    std::error_code error;
    if (m_made) {
        fs::remove_all(m_root, error);
        return;
    }
    const fs::path snapshot = fs::path(m_root) / kSnapshotFolder;
    for (const char* folder : kFolders) {
        const fs::path live = fs::path(m_root) / folder;
        const fs::path kept = snapshot / folder;
        for (const std::string& name : filesIn(live))
            if (!fs::exists(kept / name, error))
                fs::remove(live / name, error);
        for (const std::string& name : filesIn(kept)) {
            fs::rename(kept / name, live / name, error);
            if (error)
                platform::log("Could not put back " + (live / name).string() + ": " + error.message());
        }
    }
    fs::remove_all(snapshot, error);
}

void RunHome::dropSnapshot() {
    std::error_code error;
    fs::remove_all(fs::path(m_root) / kSnapshotFolder, error);
}
