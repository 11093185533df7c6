// The run home's snapshot: what it keeps of the home before the run changes anything, and the list
// of what it kept (written here, read by the undo).

#include "engine/run/RunHome.h"
#include "engine/run/RunHomeFiles.h"
#include "platform/foundation/FileFaults.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WriteCheck.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

using run_home::canonicalRoot;
using run_home::Contents;
using run_home::contentsOf;
using run_home::copyFile;
using run_home::kJournal;
using run_home::kKeptFiles;
using run_home::kManifest;
using run_home::kMark;
using run_home::removeSnapshot;
using run_home::syncPath;

namespace {

// Files that their writer changes in place rather than replacing: a link would change with them.
constexpr const char* kWrittenInPlace[] = {"Library/Logs"};

bool writtenInPlace(const fs::path& inside) {
    return std::any_of(std::begin(kWrittenInPlace), std::end(kWrittenInPlace), [&](const char* folder) {
        const fs::path relative = inside.lexically_relative(folder);
        return !relative.empty() && *relative.begin() != "..";
    });
}

// Why a copy of `from` into `folder` failed, in the system's words: a full file system may report a
// short copy as an I/O error, so the room left is said too when it is short.
std::string whyNotCopied(const fs::path& from, const fs::path& folder, const std::error_code& error) {
    struct stat info {};
    struct statvfs room {};
    if (::stat(from.c_str(), &info) == 0 && ::statvfs(folder.c_str(), &room) == 0) {
        const uintmax_t free = static_cast<uintmax_t>(room.f_bavail) * room.f_frsize;
        if (static_cast<uintmax_t>(info.st_size) > free || error == std::errc::no_space_on_device)
            return "no room on the file system of " + folder.string() + ": the copy needs " +
                   std::to_string(info.st_size) + " bytes, " + std::to_string(free) + " are free (" +
                   error.message() + ")";
    }
    return error.message();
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
    const int fd = platform::createFile(temporary.string(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int why = fd < 0 ? errno : 0;
    if (why == 0)
        why = platform::writeWhole(fd, text.data(), text.size(), temporary.string());
    if (why == 0)
        why = platform::flushFile(fd, temporary.string());
    if (fd >= 0)
        ::close(fd);
    if (why == 0)
        why = platform::renamePath(temporary.string(), (snapshot / kManifest).string());
    if (why != 0) {
        error.assign(why, std::generic_category());
        return false;
    }
    // The kept files' names and the list's outlast a crash before the run changes anything.
    return syncPath(snapshot / kKeptFiles, error) && syncPath(snapshot, error);
}

// A number field of the list; nullopt when it is not one.
template <typename Number> std::optional<Number> numberIn(const std::string& field) {
    Number value{};
    const auto [end, why] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (why != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

// What a run puts in its snapshot folder; anything else there is not a run's, and stays.
bool madeByARun(const fs::path& name) {
    for (const std::string known : {kMark, kManifest, kJournal, kKeptFiles})
        if (name == known || name == known + ".new")
            return true;
    return false;
}

} // namespace

namespace run_home {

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

void removeSnapshot(const fs::path& snapshot, std::error_code& error) {
    error.clear();
    auto remove = [](const fs::path& path, std::error_code& error) {
        std::error_code missing;
        if (!fs::exists(fs::symlink_status(path, missing)) ||
            platform::faultPoint(platform::FileOperation::remove, path.string(), error))
            return;
        fs::remove_all(path, error);
    };
    // Nothing else goes while the journal stays, or may come back after a crash: a snapshot that
    // holds its journal is undone, or finished, by the next run, and needs what it kept for that.
    remove(snapshot / kJournal, error);
    if (error || !syncPath(snapshot, error))
        return;
    // The mark goes last, whatever order the folder lists its names in: a removal cut short
    // leaves a folder the next run knows as a run's, and removes.
    bool others = false;
    for (const auto& entry : fs::directory_iterator(snapshot, error)) {
        const fs::path name = entry.path().filename();
        if (!madeByARun(name)) {
            others = true;
            continue;
        }
        if (name == kMark)
            continue;
        std::error_code removal;
        remove(entry.path(), removal);
        if (removal && !error)
            error = removal;
    }
    if (error || others)
        return;
    remove(snapshot / kMark, error);
    if (!error)
        remove(snapshot, error);
}

std::vector<fs::path> madeForTheHome(const fs::path& snapshot) {
    std::vector<fs::path> made;
    std::ifstream in(snapshot / kMark, std::ios::binary);
    for (std::string path; std::getline(in, path, '\0');)
        if (fs::path(path).is_absolute())
            made.emplace_back(path);
    return made;
}

bool holdsOnlyARunsFiles(const fs::path& snapshot) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(snapshot, error))
        if (!madeByARun(entry.path().filename()))
            return false;
    return !error;
}

} // namespace run_home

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
    // Each step through the file layer's fault point: a folder, a file or a link made.
    auto makeFolder = [&](const fs::path& folder) {
        return !platform::faultPoint(platform::FileOperation::makeFolder, folder.string(), error) &&
               fs::create_directory(folder, error);
    };
    auto link = [&](const fs::path& from, const fs::path& to, bool symbolic) {
        if (platform::faultPoint(platform::FileOperation::link, to.string(), error))
            return;
        if (symbolic)
            fs::copy_symlink(from, to, error);
        else
            fs::create_hard_link(from, to, error);
    };
    if (platform::faultPoint(platform::FileOperation::makeFolder, snapshot.string(), error))
        return cannotKeep(root);
    if (!fs::create_directory(snapshot, error))
        return error
                   ? cannotKeep(root)
                   : refuse("cannot keep a copy of " + m_root + ": " + snapshot.string() + " is in the way");
    const int mark =
        platform::createFile((snapshot / kMark).string(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mark < 0) {
        error.assign(errno, std::generic_category());
        return cannotKeep(root);
    }
    ::close(mark);
    if (!makeFolder(kept))
        return cannotKeep(root);
    for (const fs::path& folder : contents.folders)
        if (!makeFolder(kept / folder))
            return cannotKeep(root / folder);
    for (const fs::path& file : contents.files) {
        Kept entry{file, Kept::How::linked};
        if (!writtenInPlace(file))
            link(root / file, kept / file, false);
        // Another file system, a link the system refuses (fs.protected_hardlinks, a file system
        // without them), too many links: a copy. Any other error (no room, a failing disk) is one.
        const bool unlinkable = error == std::errc::cross_device_link ||
                                error == std::errc::operation_not_permitted ||
                                error == std::errc::too_many_links || error == std::errc::not_supported;
        if (error && !unlinkable)
            return cannotKeep(root / file);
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
        link(root / other, kept / other, false);
        // A pipe holds nothing: on another file system it is made again.
        if (error && S_ISFIFO(original.st_mode) &&
            ::mkfifo((kept / other).c_str(), original.st_mode & 07777) == 0)
            error.clear();
        if (error)
            return cannotKeep(root / other);
        m_kept.push_back({other, Kept::How::other, 0, {}, original.st_dev, original.st_ino});
    }
    for (const fs::path& symlink : contents.symlinks) {
        link(root / symlink, kept / symlink, true);
        if (error)
            return cannotKeep(root / symlink);
        m_kept.push_back({symlink, Kept::How::symlink});
    }
    m_folders = contents.folders;
    if (!writeManifest(root, snapshot, contents.linkedFolders, m_kept, m_folders, error))
        return refuse("cannot keep a copy of " + m_root + ": " + error.message());
    // What the run made for the home (its folders, its lock file) is named in the mark, so that the
    // next start that undoes a killed run can take it away too. Written once the copy is whole: a
    // copy that does not fit is named as such.
    if (!m_made.empty() || m_madeLock) {
        std::string made;
        for (const fs::path& folder : m_made)
            made += folder.string() + '\0';
        if (m_madeLock)
            made += (root / kLockFile).string() + '\0';
        const std::string markPath = (snapshot / kMark).string();
        const int named = platform::createFile(markPath, O_WRONLY | O_CLOEXEC, 0600);
        int why = named < 0 ? errno : platform::writeWhole(named, made.data(), made.size(), markPath);
        if (why == 0)
            why = platform::flushFile(named, markPath);
        if (named >= 0)
            ::close(named);
        if (why != 0) {
            error.assign(why, std::generic_category());
            return cannotKeep(root);
        }
    }
    if (!platform::openJournal((snapshot / kJournal).string())) {
        error.assign(errno, std::generic_category());
        return refuse("cannot write the journal in " + snapshot.string() + ": " + error.message());
    }
    m_snapshotTaken = true;
    platform::setWriteCheck([this](const std::string& folder) { return checkWrite(folder); });
    m_checksWrites = true;
    return {};
}

platform::Expected<void> RunHome::dropSnapshot() {
    if (!m_snapshotTaken)
        return {};
    (void)platform::closeJournal();
    if (!stillTheSame({})) {
        m_snapshotTaken = false;
        return {};
    }
    const fs::path snapshot = fs::path(m_root) / kSnapshotFolder;
    const std::string journal = (snapshot / kJournal).string();
    // The run is kept once this record is on disk: from then on a journal left behind (its removal
    // failed, or the run was killed while it went) is not undone by the next run, only removed.
    // Without it the run is not kept: it fails, and is rolled back.
    if (!platform::appendJournalRecord(journal, {'C', platform::journalPath(m_root), {}})) {
        const int why = errno;
        return platform::Error{why, "the run's journal " + journal + " could not be written (" +
                                        std::strerror(why) + "), so the run cannot be kept"};
    }
    m_snapshotTaken = false;
    std::error_code error;
    removeSnapshot(snapshot, error);
    if (error)
        platform::warn("The copy of the home this run kept in " + snapshot.string() +
                       " could not be removed (" + error.message() +
                       "); the run is kept, and the next run removes the copy");
    return {};
}
