// The run home's snapshot: what it keeps of the home, and how a failed run's home is put back.

#include "engine/run/RunHome.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WriteCheck.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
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

// The folder `root` and every folder that holds it, by identity.
std::set<FileId> foldersHolding(const fs::path& root) {
    std::set<FileId> above;
    std::error_code error;
    for (fs::path folder = fs::canonical(root, error); !error; folder = folder.parent_path()) {
        if (auto id = idOf(folder))
            above.insert(*id);
        if (!folder.has_relative_path())
            break;
    }
    return above;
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
    const std::set<FileId> above = foldersHolding(root);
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

// The journal beside the kept files, and the list of what was kept.
constexpr const char* kJournal = platform::HomeLock::kJournalFile;
constexpr const char* kManifest = "kept";

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : "; ") + parts[i];
    return text;
}

// A kept file or folder as the list names it: how it was kept, what it was, where it is inside
// the snapshot and the path it resolves to.
struct Listed {
    std::string how;
    platform::JournalFileId id;
    fs::path inside;
    std::string resolved;
};

bool syncPath(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// The folder a root names, as it resolves now: the home itself, or a folder the home links to.
std::string canonicalRoot(const fs::path& home, const fs::path& inside) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(inside.empty() ? home : home / inside, error);
    return (error ? (inside.empty() ? home : home / inside) : resolved).string();
}

// The list is complete once its name is in place: fields end in NUL, eight to an entry.
template <typename KeptList, typename Folders>
bool writeManifest(const fs::path& root, const fs::path& snapshot, const std::vector<fs::path>& linkedFolders,
                   const KeptList& keptFiles, const Folders& folders, std::error_code& error) {
    std::string text;
    auto add = [&](const std::string& how, const platform::JournalFileId& id, const fs::path& inside) {
        for (const std::string& field :
             {how, std::to_string(id.device), std::to_string(id.inode), std::to_string(id.size),
              std::to_string(id.modified.tv_sec), std::to_string(id.modified.tv_nsec), inside.string(),
              how == "root" ? canonicalRoot(root, inside)
                            : platform::journalPath((root / inside).string())}) {
            text += field;
            text += '\0';
        }
    };
    // The folders the run writes in by their identity: the home, and each folder it links to, by
    // the link's path inside it. A recovery acts only where they are the same folders.
    for (const fs::path& inside : linkedFolders)
        if (struct stat info{}; ::stat((root / inside).c_str(), &info) == 0)
            add("root", {true, info.st_dev, info.st_ino, 0, {}}, inside);
    if (struct stat info{}; ::stat(root.c_str(), &info) == 0)
        add("root", {true, info.st_dev, info.st_ino, 0, {}}, fs::path());
    for (const fs::path& folder : folders)
        add("folder", {}, folder);
    for (const auto& entry : keptFiles) {
        const char* how = entry.how == decltype(entry.how)::linked    ? "linked"
                          : entry.how == decltype(entry.how)::copied  ? "copied"
                          : entry.how == decltype(entry.how)::symlink ? "symlink"
                                                                      : "other";
        add(how, {true, entry.device, entry.inode, static_cast<off_t>(entry.size), entry.modified},
            entry.inside);
    }
    const fs::path temporary = snapshot / (std::string(kManifest) + ".new");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (size_t at = 0; written && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        written = n > 0 || (n < 0 && errno == EINTR);
        at += n > 0 ? static_cast<size_t>(n) : 0;
    }
    written = written && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!written || ::rename(temporary.c_str(), (snapshot / kManifest).c_str()) != 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    // The kept files' names and the list's outlast a crash before the run changes anything.
    syncPath(snapshot / kKeptFiles);
    syncPath(snapshot);
    return true;
}

// `name` is the name kEarlierFolder keeps an earlier version of `inside` under: the same path, or
// it with ".<n>" added.
bool isEarlierName(const std::string& name, const fs::path& inside) {
    const std::string base = inside.string();
    if (name == base)
        return true;
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
        return false;
    return std::all_of(name.begin() + static_cast<long>(base.size()) + 1, name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// A number field of the list; nullopt when it is not one.
template <typename Number> std::optional<Number> numberIn(const std::string& field) {
    Number value{};
    const auto [end, why] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (why != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

// A path inside the snapshot: relative, and never climbing out of it.
bool staysInside(const fs::path& inside) {
    if (inside.is_absolute())
        return false;
    for (const fs::path& part : inside)
        if (part == "..")
            return false;
    return true;
}

// nullopt when the list cannot be read or is damaged.
std::optional<std::vector<Listed>> readManifest(const fs::path& snapshot) {
    std::vector<Listed> listed;
    std::ifstream in(snapshot / kManifest, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::string> fields;
    std::string field;
    while (std::getline(in, field, '\0')) {
        fields.push_back(field);
        if (fields.size() < 8)
            continue;
        Listed entry;
        entry.how = fields[0];
        entry.id.present = entry.how != "folder";
        const auto device = numberIn<unsigned long long>(fields[1]);
        const auto inode = numberIn<unsigned long long>(fields[2]);
        const auto size = numberIn<long long>(fields[3]);
        const auto seconds = numberIn<long long>(fields[4]);
        const auto nanoseconds = numberIn<long>(fields[5]);
        if (!device || !inode || !size || !seconds || !nanoseconds)
            return std::nullopt;
        entry.id.device = static_cast<dev_t>(*device);
        entry.id.inode = static_cast<ino_t>(*inode);
        entry.id.size = static_cast<off_t>(*size);
        entry.id.modified = {static_cast<time_t>(*seconds), *nanoseconds};
        entry.inside = fields[6];
        entry.resolved = fields[7];
        if (!staysInside(entry.inside) || !fs::path(entry.resolved).is_absolute())
            return std::nullopt;
        listed.push_back(std::move(entry));
        fields.clear();
    }
    if (!fields.empty() || in.bad())
        return std::nullopt;
    return listed;
}

// What a run puts in its snapshot folder; anything else there is not a run's, and stays.
bool madeByARun(const fs::path& name) {
    for (const std::string known : {kMark, kManifest, kJournal, kKeptFiles})
        if (name == known || name == known + ".new")
            return true;
    return false;
}

// The journal goes first: a snapshot without one is only a copy, which the next run removes. Only
// what a run puts there goes: a folder that holds something else stays, and is then refused.
void removeSnapshot(const fs::path& snapshot, std::error_code& error) {
    fs::remove(snapshot / kJournal, error);
    syncPath(snapshot);
    bool others = false;
    for (const auto& entry : fs::directory_iterator(snapshot, error)) {
        if (!madeByARun(entry.path().filename())) {
            others = true;
            continue;
        }
        std::error_code removal;
        fs::remove_all(entry.path(), removal);
        if (removal && !error)
            error = removal;
    }
    if (!error && !others)
        fs::remove(snapshot, error);
}

bool holdsOnlyARunsFiles(const fs::path& snapshot) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(snapshot, error))
        if (!madeByARun(entry.path().filename()))
            return false;
    return !error;
}

} // namespace

platform::Expected<void> RunHome::recoverLeftSnapshot(const std::string& root) {
    const fs::path snapshot = fs::path(root) / kSnapshotFolder;
    std::error_code error;
    const auto status = fs::symlink_status(snapshot, error);
    if (!fs::exists(status))
        return {};
    if (fs::is_directory(status)) {
        if (fs::exists(fs::symlink_status(snapshot / kMark, error)) && holdsOnlyARunsFiles(snapshot)) {
            // A run killed before its journal opened changed nothing; one killed after it is undone.
            if (fs::exists(fs::symlink_status(snapshot / kJournal, error))) {
                const Undone undone = undo(root);
                if (undone.refused)
                    return platform::Error{undone.refused->code,
                                           "the home folder " + root +
                                               " holds the journal of a run that did not finish, "
                                               "and it cannot be undone here: " +
                                               undone.refused->message + "; this run does not start"};
                for (const std::string& path : undone.putBack)
                    platform::warn("A run that did not finish changed " + path + "; put back as it was");
                for (const std::string& path : undone.left)
                    platform::warn("A run that did not finish: " + path);
                for (const std::string& path : undone.changedInPlace)
                    platform::warn("A run that did not finish: " + path + "; put back as it is now");
                if (!undone.problems.empty())
                    return platform::Error{
                        EIO, "a run that did not finish left the home changed, and it could "
                             "not be put back (" +
                                 joined(undone.problems) + "); the copy of the home is kept in " +
                                 snapshot.string() + "; this run does not start"};
                if (undone.left.empty() && undone.changedInPlace.empty() && undone.outside.empty())
                    platform::warn("A run that did not finish was undone: the home is as it was before it");
                else
                    platform::warn("A run that did not finish was undone, except for what is named above");
                for (const std::string& path : undone.outside)
                    platform::warn(
                        "A run that did not finish left " + path +
                        ", which it named as its temporary file; it is outside the home and not of "
                        "a temporary's shape, so it stays");
                return {};
            }
            removeSnapshot(snapshot, error);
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

platform::Expected<void> RunHome::lockFolders() {
    return lockFolders(contentsOf(m_root, true).linkedFolders);
}

platform::Expected<void> RunHome::lockFoldersAfterUndo() {
    const fs::path root(m_root);
    for (auto it = m_writtenIds.begin(); it != m_writtenIds.end();)
        it = idOf(it->first.empty() ? root : root / it->first) == it->second ? std::next(it)
                                                                             : m_writtenIds.erase(it);
    return lockFolders();
}

platform::Expected<void> RunHome::lockFolders(const std::vector<fs::path>& linkedFolders) {
    // Two homes may reach one folder (one owns it, another links to it, or both are mounts of it):
    // two runs writing one day there would lose one's steps. Each folder the run writes into is
    // locked in itself, so that any home reaching it contends, whatever the names; one made later
    // is locked as it is made (checkWrite).
    for (const char* folder : RunHome::kWrittenFolders)
        if (auto held = lockFolder(folder, true); !held)
            return held;
    for (const fs::path& folder : linkedFolders)
        if (auto held = lockFolder(folder, false); !held)
            return held;
    return {};
}

platform::Expected<void> RunHome::lockFolder(const fs::path& inside, bool written) {
    const fs::path root(m_root);
    const fs::path path = inside.empty() ? root : root / inside;
    // What is not a folder takes no files: the write there fails by itself, and says so.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    const std::optional<FileId> id = FileId{info.st_dev, info.st_ino};
    if (const auto known = m_writtenIds.find(inside); known != m_writtenIds.end() && known->second == *id)
        return {};
    std::error_code ignored;
    auto target = [&] { return fs::canonical(path, ignored).string(); };
    // Its files would be the home's own folders and files: a snapshot of the home cannot keep them
    // apart, and a failed run would remove what it found there.
    if (written && !inside.empty() && foldersHolding(root).count(*id))
        return platform::Error{ELOOP, "the folder " + path.string() + " leads to " + target() +
                                          ", the home folder or a folder that holds it; a run there could "
                                          "not put the home back if it failed, so it writes nothing: make " +
                                          path.string() + " a folder of its own"};
    if (!m_lockedIds.count(*id)) {
        auto lock = platform::HomeLock::lockFolder(path.string());
        struct stat held {};
        if (lock && (::fstat(*lock, &held) != 0 || FileId{held.st_dev, held.st_ino} != *id)) {
            ::close(*lock);
            lock = platform::Error{ESTALE, "cannot lock " + path.string()};
        }
        if (!lock) {
            const int why = lock.error().code;
            const std::string which = fs::is_symlink(path, ignored)
                                          ? ", which " + path.string() + " links to,"
                                          : std::string(" of the home");
            if (why == EWOULDBLOCK)
                return platform::Error{why, "the folder " + target() + which + " is in use by another run"};
            if (why == ESTALE)
                return platform::Error{why, "the folder " + target() + which +
                                                " was replaced as it was locked; run again"};
            return platform::Error{why,
                                   "cannot lock the folder " + target() + which + ": " + std::strerror(why)};
        }
        m_linkLocks.push_back(*lock);
        m_lockedIds.insert(*id);
    }
    if (written)
        m_writtenIds.emplace(inside, *id);
    return {};
}

platform::Expected<void> RunHome::stillTheSame(const fs::path& inside) const {
    const fs::path root(m_root);
    fs::path part;
    for (auto name = inside.begin();; ++name) {
        if (const auto held = m_writtenIds.find(part);
            held != m_writtenIds.end() && idOf(root / part) != held->second) {
            const std::string what = part.empty() ? "the home folder " + m_root
                                                  : "the folder " + (root / part).string() + " of the home";
            return platform::Error{ESTALE, what +
                                               " is no longer the folder this run opened and locked (it was "
                                               "removed or replaced while the run went on); the run writes "
                                               "nothing more there"};
        }
        if (name == inside.end())
            return {};
        part /= *name;
    }
}

platform::Expected<void> RunHome::refuse(platform::Error why) {
    platform::warn(why.message);
    m_refused = why;
    return why;
}

platform::Expected<void> RunHome::checkWrite(const std::string& folder) {
    if (m_refused)
        return *m_refused;
    auto normal = [](const fs::path& path) {
        const fs::path full = path.lexically_normal();
        return full.has_filename() ? full : full.parent_path();
    };
    fs::path inside = normal(folder).lexically_relative(normal(m_root));
    if (inside.empty() || *inside.begin() == "..")
        return {};
    if (inside == ".")
        inside.clear();
    if (auto same = stillTheSame(inside); !same)
        return refuse(same.error());
    const bool written = std::any_of(std::begin(kWrittenFolders), std::end(kWrittenFolders),
                                     [&](const char* name) { return inside == name; });
    if (auto held = lockFolder(inside, written); !held)
        return refuse(held.error());
    return {};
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
    if (auto held = lockFolders(contents.linkedFolders); !held)
        return held.error();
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
    if (!writeManifest(root, snapshot, contents.linkedFolders, m_kept, m_folders, error))
        return refuse("cannot keep a copy of " + m_root + ": " + error.message());
    if (!platform::openJournal((snapshot / kJournal).string())) {
        error.assign(errno, std::generic_category());
        return refuse("cannot write the journal in " + snapshot.string() + ": " + error.message());
    }
    m_snapshotTaken = true;
    platform::setWriteCheck([this](const std::string& folder) { return checkWrite(folder); });
    m_checksWrites = true;
    return {};
}

platform::Expected<void> RunHome::rollBack() {
    // Waits for the writes still on their way: they would land after the files were put back.
    (void)platform::closeJournal();
    // A folder now at the home's path is not the run's: nothing there is put back or removed.
    if (auto same = stillTheSame({}); !same) {
        m_snapshotTaken = false;
        m_madeLock = false;
        m_made.clear();
        // Said once: a write refused for it has named the folder already.
        const bool said = m_refused && m_refused->message == same.error().message;
        return platform::Error{same.error().code, said ? "nothing was put back"
                                                       : "nothing was put back: " + same.error().message};
    }
    std::vector<std::string> problems;
    if (std::exchange(m_snapshotTaken, false)) {
        const Undone undone = undo(m_root);
        problems = undone.problems;
        if (undone.refused)
            problems.push_back(undone.refused->message);
        if (!problems.empty())
            problems.push_back("the copy of the home is kept in " +
                               (fs::path(m_root) / kSnapshotFolder).string() +
                               "; the next run puts back the rest before it starts");
        problems.insert(problems.end(), undone.changedInPlace.begin(), undone.changedInPlace.end());
        if (!undone.left.empty())
            problems.push_back("left as another program made them: " + joined(undone.left));
    }
    removeWhatTheRunMade();
    if (problems.empty())
        return {};
    const std::string message = "the home could not be put back as it was: " + joined(problems);
    platform::warn(message);
    return platform::Error{EIO, message};
}

RunHome::Undone RunHome::undo(const std::string& home) {
    Undone undone;
    std::error_code error;
    const fs::path root(home);
    const fs::path snapshot = root / kSnapshotFolder;
    const fs::path kept = snapshot / kKeptFiles;
    const std::string journalFile = (snapshot / kJournal).string();
    auto refuse = [&](const std::string& why) {
        undone.refused = platform::Error{
            EIO, "the journal " + journalFile + " " + why +
                     "; nothing in it was undone. What the run found in the home is kept in " +
                     (snapshot / kKeptFiles).string() + ": take what you need from it, then remove " +
                     snapshot.string() + " to use the home as it is"};
        return undone;
    };
    std::optional<std::vector<Listed>> manifest = readManifest(snapshot);
    std::optional<std::vector<platform::JournalRecord>> journal = platform::readJournal(journalFile);
    if (!manifest || !journal)
        return refuse("or the list of kept files beside it is damaged");
    // Each path the run noted lies in one of the folders it opened, the roots. They must be the same
    // folders now, found from this home as the run found them; then each path is read as relative
    // to its root, so that a moved home is undone where it is, and nothing outside them is touched.
    struct Root {
        std::string then;
        std::string now;
    };
    std::vector<Root> roots;
    std::vector<Listed> listed;
    for (Listed& entry : *manifest) {
        if (entry.how != "root") {
            listed.push_back(std::move(entry));
            continue;
        }
        const std::string now = canonicalRoot(root, entry.inside);
        const auto id = idOf(now);
        if (!id || *id != FileId{entry.id.device, entry.id.inode})
            return refuse("was written for the folder " + entry.resolved + ", which " +
                          (entry.inside.empty()
                               ? std::string("is not this home (the home was copied, or made again)")
                               : (root / entry.inside).string() + " no longer leads to") +
                          "; a run on the home that holds that folder undoes it");
        roots.push_back({fs::path(entry.resolved).lexically_normal().string(), now});
    }
    if (roots.empty())
        return refuse("was left by an earlier version of the program, which did not record the folders it "
                      "opened, so it cannot be told whether it belongs to this home");
    // The longest root first: a folder the home links to may lie inside another root.
    std::sort(roots.begin(), roots.end(),
              [](const Root& a, const Root& b) { return a.then.size() > b.then.size(); });
    std::map<std::string, std::string> asRecorded;
    auto relocated = [&](const std::string& recorded) -> std::optional<std::string> {
        const fs::path path = fs::path(recorded).lexically_normal();
        if (!path.is_absolute())
            return std::nullopt;
        for (const Root& r : roots) {
            const fs::path relative = path.lexically_relative(r.then);
            if (relative.empty() || !staysInside(relative))
                continue;
            const fs::path now = relative == "." ? fs::path(r.now) : fs::path(r.now) / relative;
            // A link inside the root that leads out of every root now is not followed.
            std::error_code error;
            const fs::path folder = fs::weakly_canonical(now.parent_path(), error);
            if (error || std::none_of(roots.begin(), roots.end(), [&](const Root& each) {
                    const fs::path inside = folder.lexically_relative(each.now);
                    return !inside.empty() && staysInside(inside);
                }))
                return std::nullopt;
            asRecorded[now.string()] = recorded;
            return now.string();
        }
        return std::nullopt;
    };
    std::map<std::string, const Listed*> byPath;
    for (Listed& entry : listed) {
        auto now = relocated(entry.resolved);
        if (!now)
            return refuse("has a list of kept files that names " + entry.resolved +
                          ", outside the folders the run opened");
        entry.resolved = *now;
        byPath[entry.resolved] = &entry;
    }
    std::vector<platform::JournalRecord> records;
    std::vector<std::string> earlierNamed;
    for (platform::JournalRecord& record : *journal) {
        if (record.kind == 'E') {
            if (!staysInside(record.path))
                return refuse("names " + record.path + " to keep an earlier version as");
            earlierNamed.push_back(record.path);
            continue;
        }
        auto now = relocated(record.path);
        if (!now && record.kind == 'T') {
            // An output's temporary, beside a file outside the home: removed only while it is one
            // by its name, a file of the file layer's shape; anything else there is named.
            struct stat info {};
            if (::lstat(record.path.c_str(), &info) != 0)
                continue;
            if (S_ISREG(info.st_mode) && isStaleTemporary(fs::path(record.path).filename().string()))
                records.push_back(std::move(record));
            else
                undone.outside.push_back(record.path);
            continue;
        }
        if (!now)
            return refuse("names " + record.path + ", outside the folders the run opened");
        record.path = *now;
        records.push_back(std::move(record));
    }
    // A rollback's own records name paths as the journal did, so that a later undo reads them alike.
    auto recorded = [&](const std::string& path) {
        const auto found = asRecorded.find(path);
        return found == asRecorded.end() ? path : found->second;
    };
    // What the run last left at each path, and what a rollback already put back.
    std::vector<std::string> noted;
    // Every file the run left at a path: the last one noted may never have reached it (a run killed
    // between noting and renaming), so the one before it is the run's own too.
    std::map<std::string, std::vector<platform::JournalFileId>> writes;
    std::map<std::string, platform::JournalFileId> lastWrite;
    std::map<std::string, platform::JournalFileId> lastPutBack;
    std::vector<std::string> madeFolders;
    std::vector<std::string> temporaries;
    std::set<std::string> seen;
    for (const platform::JournalRecord& record : records) {
        if (record.kind == 'N' && seen.insert(record.path).second)
            noted.push_back(record.path);
        else if (record.kind == 'W') {
            lastWrite[record.path] = record.id;
            writes[record.path].push_back(record.id);
        } else if (record.kind == 'R')
            lastPutBack[record.path] = record.id;
        else if (record.kind == 'D')
            madeFolders.push_back(record.path);
        else if (record.kind == 'T')
            temporaries.push_back(record.path);
    }
    const std::set<std::string> made(madeFolders.begin(), madeFolders.end());
    auto failed = [&](const std::string& what, const std::string& path, const std::error_code& why) {
        undone.problems.push_back("cannot " + what + " " + path + ": " + why.message());
    };
    const std::string cannotRecord = "record in the journal " + journalFile;
    // Each step is recorded before it is made, so that a rollback cut short is finished by the next.
    auto putBack = [&](const std::string& path, const Listed* entry) {
        error.clear();
        if (!entry) {
            if (!platform::appendJournalRecord(journalFile, {'R', recorded(path), {}}))
                return failed(cannotRecord + " the removal of", path,
                              std::error_code(errno, std::generic_category()));
            if (!fs::remove(path, error) && error)
                return failed("remove", path, error);
            undone.putBack.push_back(path);
            return;
        }
        if (entry->how == "folder") {
            fs::create_directories(path, error);
            if (error)
                failed("make the folder", path, error);
            return;
        }
        fs::create_directories(fs::path(path).parent_path(), error);
        if (error)
            return failed("make the folder", fs::path(path).parent_path().string(), error);
        const fs::path from = kept / entry->inside;
        // A hard link shares the file: one written in place since cannot be put back from it.
        if (entry->how == "linked") {
            platform::JournalFileId keptNow = platform::JournalFileId::at(from.string());
            keptNow.device = entry->id.device;
            keptNow.inode = entry->id.inode;
            if (keptNow.present && !(keptNow == entry->id))
                undone.changedInPlace.push_back(path + " was changed in place");
        }
        if (entry->how == "linked" || entry->how == "other") {
            if (!platform::appendJournalRecord(journalFile, {'R', recorded(path), entry->id}))
                return failed(cannotRecord + " the return of", path,
                              std::error_code(errno, std::generic_category()));
            fs::rename(from, path, error);
            if (error != std::errc::cross_device_link) {
                if (error)
                    return failed("put back", path, error);
                undone.putBack.push_back(path);
                return;
            }
            error.clear();
        }
        // A copy, a link, or another file system: made beside the target, then renamed over it.
        std::string temporary = path + ".tmp-XXXXXX";
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0)
            return failed("put back", path, std::error_code(errno, std::generic_category()));
        ::close(fd);
        // Named before anything is written in it: an undo cut short leaves no temporary unnamed.
        if (!platform::appendJournalRecord(journalFile, {'T', temporary, {}})) {
            const int why = errno;
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return failed(cannotRecord + " the temporary file of", path,
                          std::error_code(why, std::generic_category()));
        }
        if (entry->how == "symlink") {
            fs::remove(temporary, error);
            fs::copy_symlink(from, temporary, error);
        } else {
            copyFile(from, temporary, error);
        }
        if (!error && !platform::appendJournalRecord(
                          journalFile, {'R', recorded(path), platform::JournalFileId::at(temporary)})) {
            const int why = errno;
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return failed(cannotRecord + " the return of", path,
                          std::error_code(why, std::generic_category()));
        }
        if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
            error.assign(errno, std::generic_category());
        if (error) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return failed("put back", path, error);
        }
        undone.putBack.push_back(path);
    };
    // The earlier version of a file another program changed goes to a name of its own in
    // kEarlierFolder, so that one kept before stays. The name is recorded before the move: a
    // rollback cut short after it finds the move done.
    auto keepEarlier = [&](const Listed& entry) -> platform::Expected<fs::path> {
        const fs::path from = kept / entry.inside;
        const fs::path folder = root / kEarlierFolder;
        std::error_code ignored;
        std::optional<fs::path> named;
        for (const std::string& name : earlierNamed)
            if (isEarlierName(name, entry.inside))
                named = name;
        if (named && !fs::exists(fs::symlink_status(from, ignored)) &&
            fs::exists(fs::symlink_status(folder / *named, ignored)))
            return folder / *named;
        fs::path name = entry.inside;
        for (int n = 2; fs::exists(fs::symlink_status(folder / name, ignored)); ++n) {
            if (n > 1000)
                return platform::Error{EEXIST, "no free name for it in " + folder.string()};
            name = entry.inside.string() + "." + std::to_string(n);
        }
        if (!platform::appendJournalRecord(journalFile, {'E', name.string(), {}}))
            return platform::Error{errno, std::string("cannot record its name: ") + std::strerror(errno)};
        earlierNamed.push_back(name.string());
        std::error_code error;
        fs::create_directories((folder / name).parent_path(), error);
        if (!error)
            fs::rename(from, folder / name, error);
        if (error)
            return platform::Error{error.value(), error.message()};
        return folder / name;
    };
    auto idOfEntry = [](const Listed* entry) { return entry ? entry->id : platform::JournalFileId{}; };
    for (const std::string& path : temporaries) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !byPath.count(path) &&
            !fs::remove(path, error) && error)
            failed("remove", path, error);
    }
    std::vector<std::string> removedFolders;
    for (const std::string& path : noted) {
        const auto found = byPath.find(path);
        const Listed* entry = found == byPath.end() ? nullptr : found->second;
        const platform::JournalFileId now = platform::JournalFileId::at(path);
        struct stat info {};
        const bool folderNow = ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (made.count(path) || folderNow || (entry && entry->how == "folder")) {
            const auto written = lastWrite.find(path);
            if (entry && entry->how == "folder" && (written == lastWrite.end() || !written->second.present))
                removedFolders.push_back(path);
            continue;
        }
        if (now == idOfEntry(entry))
            continue;
        if (auto back = lastPutBack.find(path); back != lastPutBack.end() && back->second == now)
            continue;
        const auto written = writes.find(path);
        // A path noted by a writer that records no identity (a log appended in place) is the run's.
        if (written != writes.end() &&
            std::find(written->second.begin(), written->second.end(), now) == written->second.end()) {
            std::string why = path + " was changed by another program after the run wrote it; left as it is";
            if (entry && entry->how != "symlink") {
                if (auto earlier = keepEarlier(*entry); !earlier)
                    undone.problems.push_back("cannot keep the earlier version of " + path + ": " +
                                              earlier.error().message);
                else
                    why += ", its earlier version is kept as " + earlier->string();
            }
            undone.left.push_back(why);
            continue;
        }
        putBack(path, entry);
    }
    // A folder the run removed comes back with what it held.
    for (const std::string& folder : removedFolders)
        for (const Listed& entry : listed)
            if (isBelow(fs::path(entry.resolved), fs::path(folder)) &&
                !platform::JournalFileId::at(entry.resolved).present && !seen.count(entry.resolved))
                putBack(entry.resolved, &entry);
    // Deepest first; a folder that holds what another program put there stays.
    std::sort(madeFolders.begin(), madeFolders.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& folder : madeFolders) {
        if (byPath.count(folder) || ::rmdir(folder.c_str()) == 0 || errno == ENOENT)
            continue;
        if (errno == ENOTEMPTY || errno == EEXIST)
            undone.left.push_back("the run made the folder " + folder +
                                  "; it holds files another program put there, so it stays");
        else
            failed("remove the folder", folder, std::error_code(errno, std::generic_category()));
    }
    if (undone.problems.empty()) {
        std::error_code removal;
        removeSnapshot(snapshot, removal);
        if (removal)
            failed("remove", snapshot.string(), removal);
    }
    return undone;
}

void RunHome::dropSnapshot() {
    if (!std::exchange(m_snapshotTaken, false))
        return;
    (void)platform::closeJournal();
    if (!stillTheSame({}))
        return;
    std::error_code error;
    removeSnapshot(fs::path(m_root) / kSnapshotFolder, error);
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

std::vector<std::string> foldersLinkedFrom(const std::string& root) {
    std::vector<std::string> folders;
    std::error_code error;
    for (const fs::path& link : contentsOf(root, true).linkedFolders)
        if (fs::path target = fs::canonical(fs::path(root) / link, error); !error)
            folders.push_back(target.string());
    return folders;
}

std::map<std::pair<dev_t, ino_t>, std::string> foldersOfHome(const std::string& root) {
    std::map<std::pair<dev_t, ino_t>, std::string> folders;
    const fs::path home(root);
    auto add = [&](const fs::path& inside) {
        const fs::path path = inside.empty() ? home : home / inside;
        if (auto id = idOf(path))
            folders.emplace(*id, path.string());
    };
    for (const char* folder : RunHome::kWrittenFolders)
        add(folder);
    for (const fs::path& folder : contentsOf(home, true).folders)
        add(folder);
    return folders;
}
