#pragma once

// File and folder operations on plain string paths. Every failure comes back as an Error and is
// logged with the path and the system's reason. Folders are created owner-only (0700).
//
//   auto names = FileManager::subpathsOfDirectory(Home::documents());
//   if (!names) return;                      // already logged
//   for (const auto& name : *names)
//       if (pathExtension(name) == "day-archive") ...
//
// Listings are sorted by name so callers see the same order on every file system. The
// recursive listing does not follow links to folders, so a link loop cannot trap it. The calls
// that look at files or change them first wait for the deferred writes handed over (FileIO.h), so
// files are seen as they will be; deferred writes make no folders, so the folder calls do not wait.

#include "platform/foundation/Date.h"
#include "platform/foundation/Expected.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FileAttributes {
    bool isDirectory = false;
    uint64_t size = 0;
    Date modificationDate;
};

class FileManager {
public:
    static bool fileExists(const std::string& path);
    static bool isDirectory(const std::string& path);

    // With intermediate folders; an existing folder is success.
    static Expected<void> createDirectory(const std::string& path);
    // A file, or a folder with everything in it. A missing item is an error (ENOENT).
    static Expected<void> removeItem(const std::string& path);
    // Fails rather than replace an existing destination. A folder is moved with all it holds, each
    // file and folder in it noted in the run's journal at its new path too.
    static Expected<void> moveItem(const std::string& from, const std::string& to);
    // Renames the item beside itself to "<path>.<suffix>" (then "<path>.<suffix>-2", ...), so
    // that a damaged file is kept for inspection instead of being overwritten. Returns the new path.
    static Expected<std::string> moveAside(const std::string& path, const std::string& suffix = "corrupt");

    // Names directly inside the folder.
    static Expected<std::vector<std::string>> contentsOfDirectory(const std::string& path);
    // Paths of everything below the folder, relative to it ("a", "a/b.txt").
    static Expected<std::vector<std::string>> subpathsOfDirectory(const std::string& path);

    static Expected<FileAttributes> attributesOfItem(const std::string& path);
};

} // namespace platform
