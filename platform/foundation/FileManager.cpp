#include "platform/foundation/FileManager.h"

#include "platform/foundation/FileFaults.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WriteCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

Error failure(int code, const std::string& what, const std::string& path) {
    Error error{code, what + " " + path + ": " + std::strerror(code)};
    warn(error.message);
    return error;
}

Error failure(const std::error_code& ec, const std::string& what, const std::string& path) {
    return failure(ec.value() ? ec.value() : EIO, what, path);
}

// A change in the folder of `path` (or in `path` itself, a folder) that the home's holder refuses.
std::optional<Error> refused(const std::string& folder, const std::string& what, const std::string& path) {
    auto allowed = checkWrite(folder);
    if (allowed)
        return std::nullopt;
    Error error{allowed.error().code, what + " " + path + ": " + allowed.error().message};
    warn(error.message);
    return error;
}

// The folders that could not be made, each with what was said of it. A run asks for the same
// folder again and again (each save into it does): its failure is said once while it stands, and
// again once the folder has been made since.
std::mutex unmadeMutex;
std::map<std::string, std::string> unmade;

Error folderFailure(int code, const std::string& path) {
    Error error{code, "Could not create folder " + path + ": " + std::strerror(code)};
    {
        std::lock_guard lock(unmadeMutex);
        if (auto earlier = unmade.find(path); earlier != unmade.end() && earlier->second != error.message)
            forgetCause(earlier->second);
        unmade[path] = error.message;
    }
    warnCause(error.message);
    return error;
}

// `path` is a folder now: it, and every folder above it, stand.
void folderMade(const std::string& path) {
    std::lock_guard lock(unmadeMutex);
    for (auto it = unmade.begin(); it != unmade.end();) {
        if (path == it->first || path.starts_with(it->first + "/")) {
            forgetCause(it->second);
            it = unmade.erase(it);
        } else {
            ++it;
        }
    }
}

std::string folderOf(const std::string& path) {
    return fs::path(path).parent_path().string();
}

// A folder moved takes what it holds along: each file is noted at both paths (gone from the one,
// the same file at the other) and each folder below as made at its new path, so that an undo
// takes away what the move brought and puts back what it took.
bool noteMovedFolder(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return true;
    if (!noteMadeFolder(to))
        return false;
    std::error_code ec;
    std::vector<fs::path> below;
    for (fs::recursive_directory_iterator it(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        below.push_back(it->path());
    for (const fs::path& path : below) {
        const std::string moved = (fs::path(to) / path.lexically_relative(from)).string();
        const bool folder = ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (folder ? !noteChange(moved) || !noteMadeFolder(moved)
                   : !noteChange(path.string()) || !noteChange(moved) ||
                         !noteWritten(moved, JournalFileId::at(path.string())) ||
                         !noteWritten(path.string(), {}))
            return false;
    }
    return true;
}

} // namespace

bool FileManager::fileExists(const std::string& path) {
    settleWrites();
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool FileManager::isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Expected<void> FileManager::createDirectory(const std::string& path) {
    if (path.empty())
        return folderFailure(ENOENT, path);
    // Walk down from the top so every folder we create gets 0700, whatever the umask.
    fs::path target(path);
    fs::path current;
    for (const auto& part : target) {
        current /= part;
        if (part.empty() || part == "/")
            continue;
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0)
            continue;
        if (auto no = refused(current.parent_path().string(), "Could not create folder", current.string()))
            return *no;
        // Noted before it is made, so that a run killed in between leaves no folder its journal
        // does not name; a folder that is not made after all is not there to be removed, and one
        // another program made meanwhile goes on an undo only while it is empty.
        if (!noteChange(current.string()) || !noteMadeFolder(current.string()))
            return journalRefused(current.string());
        const int faulted = faultPoint(FileOperation::makeFolder, current.string());
        if (faulted == 0 && ::mkdir(current.c_str(), 0700) == 0) {
            ::chmod(current.c_str(), 0700);
            // Held before anything is written in it: another home that reaches it waits its turn.
            if (auto no = refused(current.string(), "Could not create folder", current.string()))
                return *no;
            continue;
        }
        const int why = faulted ? faulted : errno;
        if (why != EEXIST)
            return folderFailure(why, current.string());
    }
    if (!isDirectory(path))
        return folderFailure(ENOTDIR, path);
    folderMade(path);
    return {};
}

Expected<void> FileManager::removeItem(const std::string& path) {
    settleWrites();
    if (!fileExists(path))
        return failure(ENOENT, "Could not remove", path);
    if (auto no = refused(folderOf(path), "Could not remove", path))
        return *no;
    if (!noteChange(path) || !noteWritten(path, {}))
        return journalRefused(path);
    std::error_code ec;
    if (!faultPoint(FileOperation::remove, path, ec))
        fs::remove_all(path, ec);
    if (ec)
        return failure(ec, "Could not remove", path);
    return {};
}

Expected<void> FileManager::moveItem(const std::string& from, const std::string& to) {
    settleWrites();
    if (!fileExists(from))
        return failure(ENOENT, "Could not move", from);
    if (fileExists(to))
        return failure(EEXIST, "Could not move " + from + " to", to);
    for (const std::string& folder : {folderOf(from), folderOf(to)})
        if (auto no = refused(folder, "Could not move " + from + " to", to))
            return *no;
    if (!noteChange(from) || !noteChange(to) || !noteWritten(to, JournalFileId::at(from)) ||
        !noteWritten(from, {}))
        return journalRefused(from);
    if (!noteMovedFolder(from, to))
        return journalRefused(from);
    if (const int why = renamePath(from, to))
        return failure(why, "Could not move " + from + " to", to);
    return {};
}

Expected<std::string> FileManager::moveAside(const std::string& path, const std::string& suffix) {
    std::string target = path + "." + suffix;
    for (int n = 2; fileExists(target); ++n) {
        if (n > 1000)
            return failure(EEXIST, "Could not find a free name beside", path);
        target = path + "." + suffix + "-" + std::to_string(n);
    }
    if (auto moved = moveItem(path, target); !moved)
        return moved.error();
    // A diagnostic: the caller says why the file was moved, and where, in one warning.
    log("Moved " + path + " aside to " + target);
    return target;
}

Expected<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path) {
    settleWrites();
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec)
        return failure(ec, "Could not list", path);
    std::vector<std::string> names;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec)
        return failure(ec, "Could not list", path);
    std::sort(names.begin(), names.end());
    return names;
}

Expected<std::vector<std::string>> FileManager::subpathsOfDirectory(const std::string& path) {
    settleWrites();
    std::error_code ec;
    fs::recursive_directory_iterator it(path, fs::directory_options::none, ec);
    if (ec)
        return failure(ec, "Could not list", path);
    std::vector<std::string> paths;
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        paths.push_back(it->path().lexically_relative(path).string());
    if (ec)
        return failure(ec, "Could not list", path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

Expected<FileAttributes> FileManager::attributesOfItem(const std::string& path) {
    settleWrites();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return failure(errno, "Could not read attributes of", path);
    FileAttributes attributes;
    attributes.isDirectory = S_ISDIR(info.st_mode);
    attributes.size = static_cast<uint64_t>(info.st_size);
    double seconds = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
    attributes.modificationDate = Date::fromUnixTime(seconds);
    return attributes;
}

} // namespace platform
