#pragma once

// What a home holds, every file with its bytes and every folder and link, at any depth: two
// listings are equal when the home was left byte for byte as it was.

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
