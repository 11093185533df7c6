// Walking the home: what it holds and reaches, by path and by identity, and the small file helpers
// the snapshot and the undo share.

#include "engine/run/RunHomeFiles.h"

#include "platform/foundation/FileFaults.h"

#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace run_home {

// Follows links, so a link gives the identity of what it leads to. A dangling link, like a path
// that cannot be reached, gives nullopt.
std::optional<FileId> idOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// The root's links are resolved first, so the climb goes through the real parents: for /a/b it
// collects /a/b, /a and /. The root itself is in the set; a root that cannot be resolved gives an
// empty one.
std::set<FileId> foldersHolding(const fs::path& root) {
    std::set<FileId> above;
    std::error_code error;
    for (fs::path folder = fs::canonical(root, error); !error; folder = folder.parent_path()) {
        if (auto id = idOf(folder))
            above.insert(*id);
        // The parent of "/" is "/" again: without this stop the loop would not end.
        if (!folder.has_relative_path())
            break;
    }
    return above;
}

// Walks with a stack of paths relative to the root. A folder that cannot be read does not stop the
// walk, so the lists may be partial: the caller must look at `unreadable`.
Contents contentsOf(const fs::path& root, bool skipRunFiles) {
    Contents contents;
    std::error_code error;
    const std::set<FileId> above = foldersHolding(root);
    std::set<FileId> walked;
    // True once for each folder identity, and never for the root or a folder holding it. This ends
    // the walk when links form a circle, and keeps a folder reached by two links from being listed
    // twice.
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
            // Only directly under the root: a file of the same name deeper down is ordinary
            // content.
            if (skipRunFiles && folder.empty() &&
                (name == RunHome::kLockFile || name == RunHome::kSnapshotFolder))
                continue;
            const fs::path inside = folder / name;
            // Kept apart from `error`, which ends the loop: one entry whose kind cannot be read
            // must not hide the rest of its folder.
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
                    // A link to a folder already walked, or to one that holds the root, is listed
                    // as a plain link and not followed. With two links to one folder, the first
                    // met lands in `linkedFolders`, the second here.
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
        // The first failure is the one reported; the folders still pending are read all the same.
        if (error && !contents.unreadable)
            contents.unreadable = platform::Error{
                error.value(), "cannot read the folder " + (root / folder).string() + ": " + error.message()};
        error.clear();
    }
    return contents;
}

bool copyFile(const fs::path& from, const fs::path& to, std::error_code& error) {
    if (platform::faultPoint(platform::FileOperation::copy, to.string(), error))
        return false;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error)
        return false;
    // A fresh copy has a new modification time, so the source's is set on it. If that fails the
    // result is false, though the copied file is already at `to`.
    const auto modified = fs::last_write_time(from, error);
    if (!error)
        fs::last_write_time(to, modified, error);
    return !error;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : "; ") + parts[i];
    return text;
}

bool makeFolders(const fs::path& path, std::error_code& error) {
    error.clear();
    if (fs::is_directory(path, error))
        return true;
    if (platform::faultPoint(platform::FileOperation::makeFolder, path.string(), error))
        return false;
    fs::create_directories(path, error);
    // Judged by the error, not by what create_directories returns: that is also false when the
    // folder exists already, as when another program made it meanwhile.
    return !error;
}

// `error` is written only on failure, so the returned value is what tells success.
bool syncPath(const fs::path& path, std::error_code& error) {
    const int why = platform::flushPath(path.string());
    if (why != 0)
        error.assign(why, std::generic_category());
    return why == 0;
}

// Resolves the part of the path that exists and appends the rest, so a folder not made yet has a
// name too. When resolving fails, the path is returned as given.
std::string canonicalRoot(const fs::path& home, const fs::path& inside) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(inside.empty() ? home : home / inside, error);
    return (error ? (inside.empty() ? home : home / inside) : resolved).string();
}

// Goes by the names alone. Even "a/../b" is refused: if `a` is a link, the ".." climbs from its
// target, not from the home.
bool staysInside(const fs::path& inside) {
    if (inside.is_absolute())
        return false;
    for (const fs::path& part : inside)
        if (part == "..")
            return false;
    return true;
}

} // namespace run_home

using run_home::contentsOf;
using run_home::FileId;
using run_home::idOf;

bool isBelow(const fs::path& path, const fs::path& folder) {
    // With folder /a, the path /a/b gives "b" and /a itself ".", both accepted; /ab gives "../ab"
    // and is refused, where comparing prefixes would take it. The result is empty when only one of
    // the two is absolute.
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

std::string hardLinkedFileIn(const std::string& path, const std::string& folder) {
    struct stat output {};
    // A link count below 2 means the file has no other name, which spares the walk.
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
        // emplace keeps the first path given for an identity, so the home and its written folders
        // keep their standard names.
        if (auto id = idOf(path))
            folders.emplace(*id, path.string());
    };
    // Added apart from the walk, which does not enter a link leading to a folder that holds the
    // home.
    for (const char* folder : RunHome::kWrittenFolders)
        add(folder);
    for (const fs::path& folder : contentsOf(home, true).folders)
        add(folder);
    return folders;
}
