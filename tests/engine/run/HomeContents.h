#pragma once

// What a home holds, every file with its bytes and every folder and link, at any depth: two
// listings are equal when the home was left byte for byte as it was.

#include "diagnostics/analytics/UsageDeviceIdentifiers.h"
#include "diagnostics/analytics/UsageSession.h"
#include "tests/platform/foundation/WholeFile.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>

inline std::map<std::string, std::string> homeContents(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string inside = entry.path().lexically_relative(root).string();
        if (entry.is_symlink()) {
            found[inside] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            // By a digest: a failure then shows no megabytes.
            found[inside] = std::to_string(std::hash<std::string>()(wholeFile(entry.path().string())));
        } else {
            found[inside] = entry.is_directory() ? "folder" : "other";
        }
    }
    return found;
}

// Whether a path in the home is one of the usage agent's records, which the undo of a killed run
// leaves as the run left them (for the next start to queue its session as crashed).
inline bool isUsageRecord(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name == UsageDeviceIdentifiers::kStoreName || UsageSession::isRecordFileName(name);
}

// The home's contents without those records: the rest is the home before the run.
inline std::map<std::string, std::string> homeContentsButUsageRecords(const std::string& root) {
    std::map<std::string, std::string> found = homeContents(root);
    std::erase_if(found, [](const auto& entry) { return isUsageRecord(entry.first); });
    return found;
}
