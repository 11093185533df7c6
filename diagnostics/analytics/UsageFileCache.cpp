/*
 * Keeps single values on disk, each archived in a file of its own in a "Usage" folder under the
 * caches folder. Saving, reading and removing all get their path from createFilePath, so the same
 * prefix and version flag must be passed to reach the same file again. One shared instance,
 * guarded by a mutex, fixes the API key and agent version that go into the names. Refused prefixes
 * and failed operations come back as an empty optional or false.
 */
#include "diagnostics/analytics/UsageFileCache.h"

#include "diagnostics/analytics/UsageUtil.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Path.h"

#include <mutex>

namespace {

// Wraps a plain value in an object that the archiver can take as its root. The class name here
// must match the one registered below, and the "object" key must be the same in both directions,
// or existing files can no longer be read.
class CachedObject final : public platform::Coding {
public:
    explicit CachedObject(platform::Value value) : object(std::move(value)) {}
    explicit CachedObject(platform::KeyedUnarchiver& coder) : object(coder.decodeValue("object")) {}
    std::string className() const override { return "UsageCachedObject"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        coder.encodeValue("object", object);
    }
    platform::Value object;
};

std::mutex g_instanceMutex;
std::shared_ptr<UsageFileCache> g_instance;

} // namespace

UsageFileCache::UsageFileCache(std::string apiKey, std::string agentVersion)
    : m_apiKey(std::move(apiKey)), m_agentVersion(std::move(agentVersion)) {
    static std::once_flag registered;
    // Registration has to come before any decoding, and get() needs an instance, so the
    // constructor is early enough. It runs once however many caches are built.
    std::call_once(registered,
                   [] { platform::KeyedUnarchiver::registerClass<CachedObject>("UsageCachedObject"); });
}

// The first call decides the key and version; until reset(), later calls return that same instance
// and ignore their arguments.
std::shared_ptr<UsageFileCache> UsageFileCache::createInstanceWithApiKey(const std::string& apiKey,
                                                                         const std::string& agentVersion) {
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_shared<UsageFileCache>(apiKey, agentVersion);
    return g_instance;
}

std::shared_ptr<UsageFileCache> UsageFileCache::instance() {
    std::lock_guard lock(g_instanceMutex);
    return g_instance;
}

// Drops only the shared reference: a caller still holding the pointer keeps a working cache, and
// files on disk stay.
void UsageFileCache::reset() {
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

std::string UsageFileCache::createDirectoryPath() const {
    const std::string folder = platform::appendingPathComponent(platform::Home::caches(), "Usage");
    // The result is ignored and the path returned either way.
    if (!platform::FileManager::isDirectory(folder))
        (void)platform::FileManager::createDirectory(folder);
    return folder;
}

std::optional<std::string> UsageFileCache::createFilePath(const std::string& prefix,
                                                          bool currentAgentVersion) const {
    // A slash or ".." in the prefix could lead out of the folder, so no path is given; this
    // refuses a harmless "a..b" too.
    if (prefix.find('/') != std::string::npos || prefix.find("..") != std::string::npos)
        return std::nullopt;
    // Prefix "sessions", key "K1" and version "V2" give "usageCache_sessions_K1_V2.archive", or
    // "usageCache_sessions_K1_.archive" without the version. The first kind is not found after the
    // agent version changes; the second is.
    return platform::appendingPathComponent(createDirectoryPath(),
                                            "usageCache_" + prefix + "_" + m_apiKey + "_" +
                                                (currentAgentVersion ? m_agentVersion : "") + ".archive");
}

std::optional<std::string> UsageFileCache::save(const platform::Value& object, const std::string& prefix,
                                                bool currentAgentVersion) const {
    auto path = createFilePath(prefix, currentAgentVersion);
    const bool saved = path && platform::archiveRootObjectToFile(CachedObject(object), *path);
    // The description is built only when it will be logged. In the message, the path is
    // dereferenced only if the save succeeded, which implies there is one.
    if (UsageUtil::isDebugLogEnabled()) {
        const std::string described = object.description();
        UsageUtil::debugLog(saved ? "Usage: object[" + described + "] saved to disk at path[" + *path + "]"
                                  : "Usage: object[" + described + "] cannot be saved to disk");
    }
    return saved ? path : std::nullopt;
}

std::optional<platform::Value> UsageFileCache::get(const std::string& prefix,
                                                   bool currentAgentVersion) const {
    auto path = createFilePath(prefix, currentAgentVersion);
    std::optional<platform::Value> object;
    // A file that cannot be decoded reads as nothing, like a missing one: a failure raised here
    // would end the application at every start that reads the same file.
    if (path && platform::FileManager::fileExists(*path))
        if (auto read = platform::unarchiveObjectWithFile<CachedObject>(*path))
            object = (*read)->object;
    // Written whether or not a file was found: an empty object says there was none.
    if (UsageUtil::isDebugLogEnabled())
        UsageUtil::debugLog("Usage: object[" + (object ? object->description() : std::string()) +
                            "] retrieved from disk at path[" + path.value_or("") + "]");
    return object;
}

namespace {

bool removedLine(const std::string& path, bool removed) {
    UsageUtil::debugLog("Usage: object at path[" + path + "] removed from disk successful[" +
                        (removed ? "1" : "0") + "]");
    return removed;
}

} // namespace

bool UsageFileCache::remove(const std::string& prefix, bool currentAgentVersion) const {
    auto path = createFilePath(prefix, currentAgentVersion);
    // False for a refused prefix, a missing file or a failed deletion alike; the order of the
    // tests keeps an empty path from being dereferenced.
    const bool removed =
        path && platform::FileManager::fileExists(*path) && platform::FileManager::removeItem(*path);
    return removedLine(path.value_or(""), removed);
}

bool UsageFileCache::removeCache() const {
    // The path is put together here because createDirectoryPath() would first create the folder
    // that is to be removed.
    const std::string folder = platform::appendingPathComponent(platform::Home::caches(), "Usage");
    return removedLine(folder, platform::FileManager::fileExists(folder) &&
                                   platform::FileManager::removeItem(folder));
}
