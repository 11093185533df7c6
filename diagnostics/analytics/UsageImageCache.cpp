/*
 * Keeps an index from image identifier to file prefix and a list of identifiers in order of use,
 * while the image bytes go through UsageFileCache. save() adds at the back of the list and evicts
 * from the front, and get() moves an identifier to the back. One mutex guards the shared instance
 * and another the data of each cache. Neither can be locked twice by one thread, so code already
 * holding a lock calls the "Locked" methods. encodeWithCoder() only returns the index as a value;
 * storing it is left to the caller.
 */
#include "diagnostics/analytics/UsageImageCache.h"

#include "diagnostics/analytics/UsageUtil.h"

#include <algorithm>
#include <cctype>

namespace {

std::mutex g_instanceMutex;
std::shared_ptr<UsageImageCache> g_instance;

} // namespace

UsageImageCache::UsageImageCache(std::shared_ptr<UsageFileCache> fileCache)
    : m_fileCache(std::move(fileCache)) {}

// Compared as text, not as a number: "7" and "007" are both valid and name different images. The
// unsigned char matters because isdigit() is undefined for negative values.
bool UsageImageCache::isValidImageId(const std::string& imageId) {
    return !imageId.empty() && imageId.size() <= 19 &&
           std::all_of(imageId.begin(), imageId.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::shared_ptr<UsageImageCache>
UsageImageCache::createInstanceWithFileCache(std::shared_ptr<UsageFileCache> fileCache) {
    std::lock_guard lock(g_instanceMutex);
    // A later call gets the existing instance, and the file cache it passed is ignored.
    if (g_instance)
        return g_instance;
    return createLocked(std::move(fileCache));
}

std::shared_ptr<UsageImageCache>
UsageImageCache::recreateInstanceWithFileCache(std::shared_ptr<UsageFileCache> fileCache) {
    std::lock_guard lock(g_instanceMutex);
    // Dropping and creating happen under one lock, so instance() cannot return null in between.
    // Code still holding the old pointer goes on using the old cache.
    g_instance.reset();
    return createLocked(std::move(fileCache));
}

std::shared_ptr<UsageImageCache> UsageImageCache::createLocked(std::shared_ptr<UsageFileCache> fileCache) {
    // The new cache's own mutex is not taken here: other threads can reach the object only through
    // the instance lock, which the caller holds until loading is done.
    g_instance = std::make_shared<UsageImageCache>(fileCache);
    if (!fileCache)
        return g_instance;
    auto kept = fileCache->get("imageCache", false);
    if (!kept || !kept->isDictionary())
        return g_instance;
    const auto& fields = kept->asDictionary();
    // Entries are checked one by one, so a bad identifier or prefix loses only itself.
    if (auto index = fields.find("index"); index != fields.end() && index->second.isDictionary())
        for (const auto& [id, prefix] : index->second.asDictionary())
            if (isValidImageId(id) && prefix.isString())
                g_instance->m_index[id] = prefix.asString();
    if (auto maximum = fields.find("maxImageCached"); maximum != fields.end() && maximum->second.isInteger())
        g_instance->m_maxImageCached = int32_t(maximum->second.asInteger());
    // Has to come after the index: identifiers it does not hold are dropped, as there is no file
    // behind them to evict.
    if (auto lru = fields.find("lru"); lru != fields.end() && lru->second.isArray())
        for (const auto& id : lru->second.asArray())
            if (id.isString() && g_instance->m_index.count(id.asString()))
                g_instance->m_lru.push_back(id.asString());
    if (auto stamp = fields.find("cacheUpdateTimestamp"); stamp != fields.end() && stamp->second.isInteger())
        g_instance->m_cacheUpdateTimestamp = stamp->second.asInteger();
    return g_instance;
}

std::shared_ptr<UsageImageCache> UsageImageCache::instance() {
    std::lock_guard lock(g_instanceMutex);
    return g_instance;
}

void UsageImageCache::reset() {
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

// Evicts nothing by itself; the new limit is looked at on the next save().
void UsageImageCache::setMaxImageCached(int32_t maximum) {
    std::lock_guard lock(m_mutex);
    m_maxImageCached = maximum;
}

void UsageImageCache::setAsMostRecentlyUsed(const std::string& imageId) {
    std::lock_guard lock(m_mutex);
    setAsMostRecentlyUsedLocked(imageId);
}

void UsageImageCache::setAsMostRecentlyUsedLocked(const std::string& imageId) {
    UsageUtil::debugLog("Usage: Image cache setting imageId[" + imageId + "] as most recently used");
    // Erasing first keeps an identifier in the list at most once: with "1", "2", "3", using "1"
    // gives "2", "3", "1".
    std::erase(m_lru, imageId);
    m_lru.push_back(imageId);
}

void UsageImageCache::save(const platform::Data& data, const std::string& imageId) {
    UsageUtil::debugLog("Usage: Image cache saving imageId[" + imageId + "]");
    // Data passed by value cannot be missing: empty data stands for missing data, and is not kept.
    if (data.empty() || !isValidImageId(imageId) || !m_fileCache)
        return;
    std::lock_guard lock(m_mutex);
    // Only a new identifier can evict, as saving a known one does not grow the index. With 400
    // images and a limit of 400, the front one goes, leaving 399, and the new one makes 400 again.
    // A negative limit counts as 0; cast directly to size_t it would become a huge one.
    if (!m_index.count(imageId) && m_index.size() >= size_t(std::max(m_maxImageCached, 0)) &&
        !m_lru.empty()) {
        // A copy, because removeLocked() erases this element from m_lru while still using the
        // identifier it was given.
        const std::string oldest = m_lru.front();
        UsageUtil::debugLog("Usage: Image cache full, remove oldest entry[" + oldest + "]");
        removeLocked(oldest);
    }
    const std::string prefix = imageIdToFileName(imageId);
    // The index changes only after the file is written, so a failed write adds no entry for an
    // image that was not kept.
    if (!m_fileCache->save(platform::Value(data), prefix, false))
        return;
    m_index[imageId] = prefix;
    setAsMostRecentlyUsedLocked(imageId);
}

std::optional<platform::Data> UsageImageCache::get(const std::string& imageId) {
    UsageUtil::debugLog("Usage: Image cache retrieving imageId[" + imageId + "]");
    std::lock_guard lock(m_mutex);
    auto found = m_index.find(imageId);
    if (found == m_index.end() || !m_fileCache)
        return std::nullopt;
    // This touches only m_lru, so `found` stays valid for the read that follows.
    setAsMostRecentlyUsedLocked(imageId);
    auto value = m_fileCache->get(found->second, false);
    // The file is gone or does not hold data: the entry is forgotten, so storedIds() stops listing
    // an image that cannot be read.
    if (!value || !value->isData()) {
        m_index.erase(found);
        std::erase(m_lru, imageId);
        return std::nullopt;
    }
    return value->asData();
}

bool UsageImageCache::remove(const std::string& imageId) {
    std::lock_guard lock(m_mutex);
    return removeLocked(imageId);
}

// True only when the file itself was removed. The index entry and the place in the use order go in
// either case.
bool UsageImageCache::removeLocked(const std::string& imageId) {
    // An eviction writes it too.
    UsageUtil::debugLog("Usage: Image cache removing imageId[" + imageId + "]");
    bool removed = false;
    if (auto found = m_index.find(imageId); found != m_index.end()) {
        removed = m_fileCache && m_fileCache->remove(found->second, false);
        m_index.erase(found);
    }
    std::erase(m_lru, imageId);
    return removed;
}

platform::Value UsageImageCache::encodeWithCoder() const {
    UsageUtil::debugLog("Usage: Encode UsageImageCache");
    std::lock_guard lock(m_mutex);
    platform::Dictionary index;
    // The keys written below must match those createLocked() looks for, and "lru" keeps its order,
    // least recently used first, so eviction carries on where it left off.
    for (const auto& [id, prefix] : m_index)
        index[id] = prefix;
    return platform::Value(platform::Dictionary{{"index", index},
                                                {"maxImageCached", int64_t(m_maxImageCached)},
                                                {"lru", platform::Array(m_lru.begin(), m_lru.end())},
                                                {"cacheUpdateTimestamp", m_cacheUpdateTimestamp}});
}

std::vector<std::string> UsageImageCache::storedIds() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> ids;
    // The map sorts identifiers as text, so "10" comes before "9"; useOrder() gives the order of
    // use instead.
    for (const auto& [id, prefix] : m_index)
        ids.push_back(id);
    return ids;
}

std::vector<std::string> UsageImageCache::useOrder() const {
    std::lock_guard lock(m_mutex);
    return m_lru;
}

int64_t UsageImageCache::cacheUpdateTimestamp() const {
    std::lock_guard lock(m_mutex);
    return m_cacheUpdateTimestamp;
}
