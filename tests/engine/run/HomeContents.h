#pragma once

// What a home holds, every file with its bytes and every folder and link, at any depth: two
// listings are equal when the home was left byte for byte as it was.

#include "diagnostics/analytics/UsageDeviceIdentifiers.h"
#include "diagnostics/analytics/UsageSession.h"
#include "platform/foundation/PropertyList.h"
#include "tests/platform/foundation/WholeFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

// The usage agent's file of `kind` ("usageStored", "usageCurrent"), in either folder it may keep it
// in, under either name; empty when there is none.
inline std::string usageFile(const std::string& home, const std::string& kind) {
    namespace fs = std::filesystem;
    for (const std::string folder : {"/Library/Caches", "/Documents"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(home + folder, error)) {
            const std::string name = entry.path().filename().string();
            if (UsageSession::isRecordFileName(name) && name.find(kind) != std::string::npos)
                return entry.path().string();
        }
    }
    return "";
}

// The sessions the usage agent's stored queue holds, in order, each by its start (milliseconds
// since 1970, as its record gives it): read from the file's bytes as the service reads a report's
// records. Empty without a queue; nullopt when the queue cannot be read.
inline std::optional<std::vector<int64_t>> queuedSessionStarts(const std::string& home) {
    std::vector<int64_t> starts;
    const std::string file = usageFile(home, "usageStored");
    if (file.empty())
        return starts;
    const auto archive = platform::readPropertyListFile(file);
    if (!archive || !archive->isDictionary())
        return std::nullopt;
    const platform::Value* objects = archive->find("$objects");
    const platform::Value* top = archive->find("$top");
    auto object = [&](const platform::Value* reference) -> const platform::Value* {
        if (!objects || !objects->isArray() || !reference || !reference->isUid() ||
            reference->asUid().value >= objects->asArray().size())
            return nullptr;
        return &objects->asArray()[reference->asUid().value];
    };
    const platform::Value* root = top && top->isDictionary() ? object(top->find("root")) : nullptr;
    const platform::Value* records = root && root->isDictionary() ? object(root->find("records")) : nullptr;
    const platform::Value* list = records && records->isDictionary() ? records->find("NS.objects") : nullptr;
    if (!list || !list->isArray())
        return std::nullopt;
    for (const platform::Value& reference : list->asArray()) {
        const platform::Value* record = object(&reference);
        if (!record || !record->isData())
            return std::nullopt;
        // The record's format (2 bytes), its version (2 bytes of length, then the text), its start.
        const platform::Data& bytes = record->asData();
        const size_t at = 4 + (bytes.size() >= 4 ? size_t(bytes[2]) << 8 | bytes[3] : 0);
        if (bytes.size() < at + 8)
            return std::nullopt;
        uint64_t start = 0;
        for (size_t i = at; i < at + 8; ++i)
            start = start << 8 | bytes[i];
        starts.push_back(static_cast<int64_t>(start));
    }
    return starts;
}
