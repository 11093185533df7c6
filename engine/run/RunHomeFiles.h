#pragma once

// Inside the run home's code only: the names and helpers that the snapshot, the recovery of a left
// journal, the folder locks and the undo share.

#include "engine/run/RunHome.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/HomeLock.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <system_error>
#include <utility>
#include <vector>

namespace run_home {

// Inside the snapshot folder: the kept files, and the mark that tells a run's snapshot from a
// folder of the user's that bears the same name.
inline constexpr const char* kKeptFiles = "home";
inline constexpr const char* kMark = "left-by-a-run";
// The journal beside the kept files, and the list of what was kept.
inline constexpr const char* kJournal = platform::HomeLock::kJournalFile;
inline constexpr const char* kManifest = "kept";

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> idOf(const std::filesystem::path& path);

// The folder `root` and every folder that holds it, by identity.
std::set<FileId> foldersHolding(const std::filesystem::path& root);

// Everything below a folder that a run may change, by its path inside the folder: folders, those
// a link leads to included, regular files and the links that are not followed (to a file, to
// nothing, or to a folder that is walked already or that holds the root, which would lead back
// into it or over a whole disk).
struct Contents {
    std::vector<std::filesystem::path> folders; // a folder before the folders inside it
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> symlinks;
    std::vector<std::filesystem::path> others;        // pipes, sockets, devices
    std::vector<std::filesystem::path> linkedFolders; // links to folders that are walked
    std::optional<platform::Error> unreadable;        // the first folder that could not be read
};

// `skipRunFiles` leaves out the home's lock file and snapshot folder.
Contents contentsOf(const std::filesystem::path& root, bool skipRunFiles);

// A copy that keeps the file's permissions and modification time.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

// The folder and those above it that are missing, made (one operation of the file layer's); true
// when the folder is there.
bool makeFolders(const std::filesystem::path& path, std::error_code& error);

// A file or folder flushed to disk; false, with `error` set, when it could not be.
bool syncPath(const std::filesystem::path& path, std::error_code& error);

std::string joined(const std::vector<std::string>& parts);

// The folder a root names, as it resolves now: the home itself, or a folder the home links to.
std::string canonicalRoot(const std::filesystem::path& home, const std::filesystem::path& inside);

// A path inside the snapshot: relative, and never climbing out of it.
bool staysInside(const std::filesystem::path& inside);

// A kept file or folder as the list names it: how it was kept, what it was, where it is inside
// the snapshot and the path it resolves to.
struct Listed {
    std::string how;
    platform::JournalFileId id;
    std::filesystem::path inside;
    std::string resolved;
};

// nullopt when the list cannot be read or is damaged.
std::optional<std::vector<Listed>> readManifest(const std::filesystem::path& snapshot);

// The journal goes first: a snapshot without one is only a copy, which the next run removes. Only
// what a run puts there goes: a folder that holds something else stays, and is then refused.
void removeSnapshot(const std::filesystem::path& snapshot, std::error_code& error);

// What the run that left the snapshot made for its home, as its mark names it: the folders,
// outermost first, and the lock file.
std::vector<std::filesystem::path> madeForTheHome(const std::filesystem::path& snapshot);

// Whether the snapshot folder holds only what a run puts there.
bool holdsOnlyARunsFiles(const std::filesystem::path& snapshot);

} // namespace run_home
