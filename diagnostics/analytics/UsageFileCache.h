#pragma once

// Whole values kept as keyed-archive files in Caches/Usage, one file per prefix:
// "usageCache_<prefix>_<key>_<agent version>.archive", or with an empty version for files that
// every agent version shares. One shared instance per process; the first creation wins.
//
// A prefix naming a folder ("/" or "..") is refused: it could reach outside the cache folder.

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class UsageFileCache {
public:
    UsageFileCache(std::string apiKey, std::string agentVersion);

    static std::shared_ptr<UsageFileCache> createInstanceWithApiKey(const std::string& apiKey,
                                                                    const std::string& agentVersion);
    static std::shared_ptr<UsageFileCache> instance();
    // Tests: forgets the shared instance.
    static void reset();

    const std::string& apiKey() const { return m_apiKey; }
    std::string createDirectoryPath() const;
    std::optional<std::string> createFilePath(const std::string& prefix, bool currentAgentVersion) const;
    std::optional<std::string> save(const platform::Value& object, const std::string& prefix,
                                    bool currentAgentVersion = true) const;
    std::optional<platform::Value> get(const std::string& prefix, bool currentAgentVersion = true) const;
    bool remove(const std::string& prefix, bool currentAgentVersion = true) const;
    bool removeCache() const;

private:
    std::string m_apiKey;
    std::string m_agentVersion;
};
