#include "engine/run/RunHome.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"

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
    // The outermost folder this run makes: a failed run removes it, with every parent it made.
    fs::path made;
    if (!fs::exists(status)) {
        made = fs::absolute(root, error).lexically_normal();
        if (!made.has_filename())
            made = made.parent_path();
        while (made.has_parent_path() && made.parent_path() != made && !fs::exists(made.parent_path(), error))
            made = made.parent_path();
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
    home.m_made = made.string();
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

// Everything of the home a run may change, by its path inside the home: its folders and its
// regular files, at any depth. Links are neither followed nor kept; the lock file and the
// snapshot are not the run's.
struct Contents {
    std::vector<fs::path> folders;
    std::vector<fs::path> files;
};

Contents contentsOf(const fs::path& root) {
    Contents contents;
    std::error_code error;
    fs::recursive_directory_iterator it(root, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path inside = it->path().lexically_relative(root);
        if (inside == RunHome::kLockFile || inside == RunHome::kSnapshotFolder) {
            it.disable_recursion_pending();
            continue;
        }
        const auto type = it->symlink_status(error).type();
        if (type == fs::file_type::directory)
            contents.folders.push_back(inside);
        else if (type == fs::file_type::regular)
            contents.files.push_back(inside);
    }
    return contents;
}

bool holds(const std::vector<fs::path>& paths, const fs::path& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

} // namespace

platform::Expected<void> RunHome::takeSnapshot() {
    platform::settleWrites();
    const fs::path root(m_root);
    const fs::path snapshot = root / kSnapshotFolder;
    std::error_code error;
    const Contents contents = contentsOf(root);
    m_folders = contents.folders;
    if (!fs::create_directories(snapshot, error) && error)
        return platform::Error{error.value(), "cannot keep a copy of " + m_root + ": " + error.message()};
    for (const fs::path& folder : contents.folders)
        if (!fs::create_directories(snapshot / folder, error) && error)
            return platform::Error{error.value(), "cannot keep a copy of " + (root / folder).string() + ": " +
                                                      error.message()};
    for (const fs::path& file : contents.files) {
        fs::create_hard_link(root / file, snapshot / file, error);
        if (error)
            return platform::Error{error.value(), "cannot keep a copy of " + (root / file).string() + ": " +
                                                      error.message()};
    }
    return {};
}

void RunHome::rollBack() {
    // A write still on its way would land after the files were put back.
    platform::settleWrites();
    std::error_code error;
    if (!m_made.empty()) {
        fs::remove_all(m_made, error);
        return;
    }
    const fs::path root(m_root);
    const fs::path snapshot = root / kSnapshotFolder;
    const Contents kept = contentsOf(snapshot);
    const Contents live = contentsOf(root);
    for (const fs::path& file : live.files)
        if (!holds(kept.files, file))
            fs::remove(root / file, error);
    // Deepest first, so that a folder the run made is empty by the time it is reached.
    for (auto folder = live.folders.rbegin(); folder != live.folders.rend(); ++folder)
        if (!holds(m_folders, *folder))
            fs::remove_all(root / *folder, error);
    for (const fs::path& folder : m_folders)
        fs::create_directories(root / folder, error);
    for (const fs::path& file : kept.files) {
        fs::rename(snapshot / file, root / file, error);
        if (error)
            platform::log("Could not put back " + (root / file).string() + ": " + error.message());
    }
    fs::remove_all(snapshot, error);
}
void RunHome::dropSnapshot() {
    std::error_code error;
    fs::remove_all(fs::path(m_root) / kSnapshotFolder, error);
}
