#pragma once

// Images by identifier, at most 400, the least recently used going first when full. The image
// data are files of the file cache ("usageImage<id>", shared by all agent versions); this keeps
// the index and the use order. Identifiers are decimal numbers (the report reads them as such);
// any other identifier is refused, so that none can name a file outside the cache folder.
// Safe from any thread: the index is locked, as the shared instance can be reached from any thread;
// nothing contends for it today (nothing stores an image), so no one can tell the lock.

#include "diagnostics/analytics/UsageFileCache.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class UsageImageCache {
public:
    static constexpr int32_t kMaximumImages = 400;

    explicit UsageImageCache(std::shared_ptr<UsageFileCache> fileCache);

    // The first call reads a kept index from the file cache ("imageCache") or starts empty.
    static std::shared_ptr<UsageImageCache>
    createInstanceWithFileCache(std::shared_ptr<UsageFileCache> fileCache);
    // Drops the shared instance and creates it again as the first call would.
    static std::shared_ptr<UsageImageCache>
    recreateInstanceWithFileCache(std::shared_ptr<UsageFileCache> fileCache);
    static std::shared_ptr<UsageImageCache> instance();
    static void reset();

    void save(const platform::Data& data, const std::string& imageId);
    std::optional<platform::Data> get(const std::string& imageId);
    bool remove(const std::string& imageId);
    // Moves the identifier to the end of the use order (appends it when absent).
    void setAsMostRecentlyUsed(const std::string& imageId);
    std::vector<std::string> storedIds() const;
    std::vector<std::string> useOrder() const;
    int64_t cacheUpdateTimestamp() const;
    void setMaxImageCached(int32_t maximum);
    // The kept form: "index", "maxImageCached", "lru" and "cacheUpdateTimestamp" (the file cache
    // is not part of it); createInstanceWithFileCache() reads it back from "imageCache".
    platform::Value encodeWithCoder() const;
    static std::string imageIdToFileName(const std::string& imageId) { return "usageImage" + imageId; }
    static bool isValidImageId(const std::string& imageId);

private:
    // Caller holds the instance lock.
    static std::shared_ptr<UsageImageCache> createLocked(std::shared_ptr<UsageFileCache> fileCache);
    void setAsMostRecentlyUsedLocked(const std::string& imageId);
    bool removeLocked(const std::string& imageId);

    mutable std::mutex m_mutex;
    std::shared_ptr<UsageFileCache> m_fileCache;
    std::map<std::string, std::string> m_index;
    std::vector<std::string> m_lru;
    int32_t m_maxImageCached = kMaximumImages;
    int64_t m_cacheUpdateTimestamp = 0;
};
