// The run home's snapshot: what it keeps of the home, and how a failed run's home is put back.

#include "engine/run/RunHome.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Inside the snapshot folder: the kept files, and the mark that tells a run's snapshot from a
// folder of the user's that bears the same name.
constexpr const char* kKeptFiles = "home";
constexpr const char* kMark = "left-by-a-run";

// Files that their writer changes in place rather than replacing: a link would change with them.
constexpr const char* kWrittenInPlace[] = {"Library/Logs"};

bool writtenInPlace(const fs::path& inside) {
    return std::any_of(std::begin(kWrittenInPlace), std::end(kWrittenInPlace), [&](const char* folder) {
        const fs::path relative = inside.lexically_relative(folder);
        return !relative.empty() && *relative.begin() != "..";
    });
}

// `path` is `folder` or lies below it.
bool isBelow(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> idOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// Everything below a folder that a run may change, by its path inside the folder: folders, those
// a link leads to included, regular files and the links that are not followed (to a file, to
// nothing, or to a folder that is walked already or that holds the root, which would lead back
// into it or over a whole disk).
struct Contents {
    std::vector<fs::path> folders; // a folder before the folders inside it
    std::vector<fs::path> files;
    std::vector<fs::path> symlinks;
    std::vector<fs::path> others;              // pipes, sockets, devices
    std::vector<fs::path> linkedFolders;       // links to folders that are walked
    std::optional<platform::Error> unreadable; // the first folder that could not be read
};

Contents contentsOf(const fs::path& root, bool skipRunFiles) {
    Contents contents;
    std::error_code error;
    std::set<FileId> above;
    for (fs::path folder = fs::canonical(root, error); !error; folder = folder.parent_path()) {
        if (auto id = idOf(folder))
            above.insert(*id);
        if (!folder.has_relative_path())
            break;
    }
    std::set<FileId> walked;
    auto enter = [&](const fs::path& path) {
        auto id = idOf(path);
        return id && !above.count(*id) && walked.insert(*id).second;
    };
    std::vector<fs::path> pending{fs::path()};
    while (!pending.empty()) {
        const fs::path folder = std::move(pending.back());
        pending.pop_back();
        fs::directory_iterator it(root / folder, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const fs::path name = it->path().filename();
            if (skipRunFiles && folder.empty() &&
                (name == RunHome::kLockFile || name == RunHome::kSnapshotFolder))
                continue;
            const fs::path inside = folder / name;
            std::error_code kind;
            const auto type = it->symlink_status(kind).type();
            if (type == fs::file_type::directory ||
                (type == fs::file_type::symlink && fs::is_directory(it->path(), kind))) {
                if (enter(it->path())) {
                    contents.folders.push_back(inside);
                    pending.push_back(inside);
                    if (type == fs::file_type::symlink)
                        contents.linkedFolders.push_back(inside);
                } else if (type == fs::file_type::symlink) {
                    contents.symlinks.push_back(inside);
                }
            } else if (type == fs::file_type::symlink) {
                contents.symlinks.push_back(inside);
            } else if (type == fs::file_type::regular) {
                contents.files.push_back(inside);
            } else if (type != fs::file_type::not_found && type != fs::file_type::none) {
                contents.others.push_back(inside);
            }
        }
        if (error && !contents.unreadable)
            contents.unreadable = platform::Error{
                error.value(), "cannot read the folder " + (root / folder).string() + ": " + error.message()};
        error.clear();
    }
    return contents;
}

// A copy that keeps the file's permissions and modification time.
bool copyFile(const fs::path& from, const fs::path& to, std::error_code& error) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error)
        return false;
    const auto modified = fs::last_write_time(from, error);
    if (!error)
        fs::last_write_time(to, modified, error);
    return !error;
}

// Why a copy of `from` into `folder` failed: a full file system reports a short copy as an I/O
// error, so the room left is looked at first.
std::string whyNotCopied(const fs::path& from, const fs::path& folder, const std::error_code& error) {
    struct stat info {};
    struct statvfs room {};
    if (::stat(from.c_str(), &info) == 0 && ::statvfs(folder.c_str(), &room) == 0) {
        const uintmax_t free = static_cast<uintmax_t>(room.f_bavail) * room.f_frsize;
        if (static_cast<uintmax_t>(info.st_size) > free || error == std::errc::no_space_on_device)
            return "no room on the file system of " + folder.string() + ": the copy needs " +
                   std::to_string(info.st_size) + " bytes, " + std::to_string(free) + " are free";
    }
    return error.message();
}

// Puts a kept copy back onto another file system: beside the target first, then renamed over it,
// so that the target is the old file or the kept one, never half of it.
bool copyBack(const fs::path& from, const fs::path& to, std::error_code& error) {
    std::string temporary = to.string() + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    ::close(fd);
    if (copyFile(from, temporary, error) && ::rename(temporary.c_str(), to.c_str()) == 0)
        return true;
    if (!error)
        error.assign(errno, std::generic_category());
    ::unlink(temporary.c_str());
    return false;
}

} // namespace

platform::Expected<void> RunHome::removeLeftSnapshot(const std::string& root) {
    const fs::path snapshot = fs::path(root) / kSnapshotFolder;
    std::error_code error;
    const auto status = fs::symlink_status(snapshot, error);
    if (!fs::exists(status))
        return {};
    if (fs::is_directory(status)) {
        if (fs::exists(fs::symlink_status(snapshot / kMark, error))) {
            fs::remove_all(snapshot, error);
            if (!error)
                return {};
            return platform::Error{error.value(),
                                   "cannot remove " + snapshot.string() +
                                       ", the copy of the home a stopped run left: " + error.message()};
        }
        // Made by a run that was stopped before it marked it.
        if (fs::is_empty(snapshot, error) && fs::remove(snapshot, error))
            return {};
    }
    return platform::Error{EEXIST, "the home folder " + root + " holds " + snapshot.string() +
                                       ", which no run made; a run keeps its copy of the home there: "
                                       "move it away"};
}

platform::Expected<void> RunHome::takeSnapshot() {
    platform::settleWrites();
    const fs::path root(m_root);
    const fs::path snapshot = root / kSnapshotFolder;
    const fs::path kept = snapshot / kKeptFiles;
    const Contents contents = contentsOf(root, true);
    m_folders.clear();
    m_kept.clear();
    auto refuse = [&](const std::string& problem) -> platform::Expected<void> {
        std::error_code ignored;
        fs::remove_all(snapshot, ignored);
        m_folders.clear();
        m_kept.clear();
        return platform::Error{
            EIO, problem + "; a failed run could not put the home back, so this one does not start"};
    };
    if (contents.unreadable)
        return refuse(contents.unreadable->message);
    // Two homes may link to one folder: two runs writing one day there would lose one's steps.
    for (const fs::path& link : contents.linkedFolders) {
        const int lock = ::open((root / link).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            m_linkLocks.push_back(lock);
            continue;
        }
        const int why = errno;
        if (lock >= 0)
            ::close(lock);
        for (int held : m_linkLocks)
            ::close(held);
        m_linkLocks.clear();
        std::error_code ignored;
        const std::string target = fs::canonical(root / link, ignored).string();
        if (why == EWOULDBLOCK)
            return platform::Error{why, "the folder " + target + ", which " + (root / link).string() +
                                            " links to, is in use by another run"};
        return platform::Error{why, "cannot lock the folder " + target + ", which " + (root / link).string() +
                                        " links to: " + std::strerror(why)};
    }
    std::error_code error;
    auto cannotKeep = [&](const fs::path& path) {
        return refuse("cannot keep a copy of " + path.string() + ": " + error.message());
    };
    if (!fs::create_directory(snapshot, error))
        return error
                   ? cannotKeep(root)
                   : refuse("cannot keep a copy of " + m_root + ": " + snapshot.string() + " is in the way");
    const int mark = ::open((snapshot / kMark).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mark < 0) {
        error.assign(errno, std::generic_category());
        return cannotKeep(root);
    }
    ::close(mark);
    if (!fs::create_directory(kept, error))
        return cannotKeep(root);
    for (const fs::path& folder : contents.folders)
        if (!fs::create_directory(kept / folder, error))
            return cannotKeep(root / folder);
    for (const fs::path& file : contents.files) {
        Kept entry{file, Kept::How::linked};
        if (!writtenInPlace(file))
            fs::create_hard_link(root / file, kept / file, error);
        // Another file system, a link the system refuses (fs.protected_hardlinks), too many links.
        if (writtenInPlace(file) || error) {
            entry.how = Kept::How::copied;
            if (!copyFile(root / file, kept / file, error))
                return refuse("cannot keep a copy of " + (root / file).string() + ": " +
                              whyNotCopied(root / file, kept, error));
        }
        struct stat info {};
        struct stat original {};
        if (::lstat((kept / file).c_str(), &info) != 0 || ::lstat((root / file).c_str(), &original) != 0) {
            error.assign(errno, std::generic_category());
            return cannotKeep(root / file);
        }
        entry.size = static_cast<uintmax_t>(info.st_size);
        entry.modified = info.st_mtim;
        entry.device = original.st_dev;
        entry.inode = original.st_ino;
        m_kept.push_back(std::move(entry));
    }
    for (const fs::path& other : contents.others) {
        struct stat original {};
        if (::lstat((root / other).c_str(), &original) != 0) {
            error.assign(errno, std::generic_category());
            return cannotKeep(root / other);
        }
        fs::create_hard_link(root / other, kept / other, error);
        // A pipe holds nothing: on another file system it is made again.
        if (error && S_ISFIFO(original.st_mode) &&
            ::mkfifo((kept / other).c_str(), original.st_mode & 07777) == 0)
            error.clear();
        if (error)
            return cannotKeep(root / other);
        m_kept.push_back({other, Kept::How::other, 0, {}, original.st_dev, original.st_ino});
    }
    for (const fs::path& link : contents.symlinks) {
        fs::copy_symlink(root / link, kept / link, error);
        if (error)
            return cannotKeep(root / link);
        m_kept.push_back({link, Kept::How::symlink});
    }
    m_folders = contents.folders;
    m_snapshotTaken = true;
    platform::openJournal();
    return {};
}

platform::Expected<void> RunHome::rollBack() {
    // Waits for the writes still on their way: they would land after the files were put back.
    const std::vector<std::string> journal = platform::closeJournal();
    std::vector<std::string> problems;
    if (m_snapshotTaken) {
        std::error_code error;
        fs::path root = fs::absolute(m_root, error).lexically_normal();
        if (!root.has_filename())
            root = root.parent_path();
        const fs::path kept = root / kSnapshotFolder / kKeptFiles;
        std::vector<fs::path> changed;
        for (const std::string& path : journal)
            if (isBelow(fs::path(path), root) && fs::path(path) != root)
                changed.push_back(fs::path(path).lexically_relative(root));
        auto theRuns = [&](const fs::path& inside) {
            return std::any_of(changed.begin(), changed.end(),
                               [&](const fs::path& path) { return isBelow(inside, path); });
        };
        std::set<fs::path> keptPaths;
        for (const Kept& entry : m_kept)
            keptPaths.insert(entry.inside);
        const std::set<fs::path> folders(m_folders.begin(), m_folders.end());
        const Contents live = contentsOf(root, true);
        for (const auto* added : {&live.files, &live.symlinks, &live.others})
            for (const fs::path& path : *added)
                if (!keptPaths.count(path) && theRuns(path))
                    fs::remove(root / path, error);
        // Deepest first, so that a folder the run made is empty by the time it is reached; one
        // that a writer outside the journal made goes only while it is empty.
        for (auto folder = live.folders.rbegin(); folder != live.folders.rend(); ++folder)
            if (!folders.count(*folder)) {
                if (theRuns(*folder))
                    fs::remove_all(root / *folder, error);
                else
                    ::rmdir((root / *folder).c_str());
            }
        for (const fs::path& folder : m_folders)
            if (theRuns(folder))
                fs::create_directories(root / folder, error);
        for (const Kept& entry : m_kept) {
            if (!theRuns(entry.inside))
                continue;
            const fs::path from = kept / entry.inside;
            const fs::path to = root / entry.inside;
            struct stat info {};
            // Still the file the home held, as it was: there is nothing to put back (and a file
            // that cannot be replaced, an immutable one, is no failure).
            if (entry.how != Kept::How::symlink && ::lstat(to.c_str(), &info) == 0 &&
                info.st_dev == entry.device && info.st_ino == entry.inode &&
                (entry.how == Kept::How::other || (static_cast<uintmax_t>(info.st_size) == entry.size &&
                                                   info.st_mtim.tv_sec == entry.modified.tv_sec &&
                                                   info.st_mtim.tv_nsec == entry.modified.tv_nsec)))
                continue;
            if (entry.how == Kept::How::linked && ::lstat(from.c_str(), &info) == 0 &&
                (static_cast<uintmax_t>(info.st_size) != entry.size ||
                 info.st_mtim.tv_sec != entry.modified.tv_sec ||
                 info.st_mtim.tv_nsec != entry.modified.tv_nsec))
                problems.push_back(to.string() + " was changed in place");
            error.clear();
            fs::rename(from, to, error);
            if (error == std::errc::cross_device_link)
                copyBack(from, to, error);
            if (error)
                problems.push_back("cannot put back " + to.string() + ": " + error.message());
        }
    }
    dropSnapshot();
    removeWhatTheRunMade();
    if (problems.empty())
        return {};
    std::string message = "the home could not be put back as it was: ";
    for (size_t i = 0; i < problems.size(); ++i)
        message += (i == 0 ? "" : "; ") + problems[i];
    platform::log(message);
    return platform::Error{EIO, message};
}

void RunHome::dropSnapshot() {
    if (!std::exchange(m_snapshotTaken, false))
        return;
    (void)platform::closeJournal();
    std::error_code error;
    fs::remove_all(fs::path(m_root) / kSnapshotFolder, error);
}

std::string hardLinkedFileIn(const std::string& path, const std::string& folder) {
    struct stat output {};
    if (::stat(path.c_str(), &output) != 0 || output.st_nlink < 2 || !S_ISREG(output.st_mode))
        return {};
    for (const fs::path& file : contentsOf(folder, false).files) {
        const fs::path found = fs::path(folder) / file;
        if (idOf(found) == FileId{output.st_dev, output.st_ino})
            return found.string();
    }
    return {};
}
