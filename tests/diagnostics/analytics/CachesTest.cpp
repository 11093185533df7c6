/*
 * Checks how the analytics agent's two caches behave on disk. UsageFileCache turns a prefix, a key
 * and a version into one archive file in a common folder; UsageImageCache stores its pictures
 * through such a file cache and keeps an index and an order of use beside them. Both offer a
 * shared instance that stays as first made, so tests that need an untouched image cache construct
 * one directly. When the shared image cache is recreated, it takes its state from the file cache's
 * "imageCache" entry.
 */
#include "AnalyticsTestSupport.h"
#include "diagnostics/analytics/UsageFileCache.h"
#include "diagnostics/analytics/UsageImageCache.h"
#include "diagnostics/analytics/UsageProtocolData.h"

namespace {

using CachesTest = AnalyticsTest;

TEST_F(CachesTest, fileNamesCarryPrefixKeyAndVersionAndTheFirstInstanceWins) {
    auto cache = UsageFileCache::createInstanceWithApiKey("K", "79");
    EXPECT_EQ(UsageFileCache::createInstanceWithApiKey("OTHER", "80"), cache);
    EXPECT_EQ(cache->apiKey(), "K");
    const std::string folder = platform::Home::caches() + "/Usage";
    EXPECT_EQ(cache->createFilePath("P", true), folder + "/usageCache_P_K_79.archive");
    // Without the version the underscore before it stays, so one prefix can have two separate
    // files, one for this version and one for any.
    EXPECT_EQ(cache->createFilePath("P", false), folder + "/usageCache_P_K_.archive");
    for (const char* prefix : {"../escape", "a/b"}) {
        SCOPED_TRACE(prefix);
        // A prefix with a slash could lead out of the folder, so it gets no path, and save fails
        // for the same prefix.
        EXPECT_FALSE(cache->createFilePath(prefix, true).has_value());
        EXPECT_FALSE(cache->save(platform::Value("x"), prefix).has_value());
    }
}

TEST_F(CachesTest, valuesRoundTripAndGoWithTheirFolder) {
    auto cache = UsageFileCache::createInstanceWithApiKey("K", "79");
    EXPECT_FALSE(cache->get("never").has_value());
    ASSERT_TRUE(cache->save(platform::Value(platform::Data{1, 2, 3}), "P", false).has_value());
    EXPECT_EQ(cache->get("P", false), platform::Value(platform::Data{1, 2, 3}));
    EXPECT_FALSE(cache->get("P", true).has_value()); // the other version's file
    EXPECT_TRUE(cache->remove("P", false));
    // True means that a file was there to delete, so a second removal reports false.
    EXPECT_FALSE(cache->remove("P", false));
    ASSERT_TRUE(cache->save(platform::Value("again"), "Q").has_value());
    EXPECT_TRUE(cache->removeCache());
    EXPECT_FALSE(cache->get("Q").has_value());
    EXPECT_TRUE(cache->save(platform::Value("after"), "Q").has_value()); // the folder comes back
}

TEST_F(CachesTest, theImageCacheDropsTheLeastRecentlyUsed) {
    struct Case {
        const char* name;
        bool fetchFirstBetween;
        bool touchFirstBetween;
        const char* evicted;
        const char* kept;
    };
    constexpr Case kCases[] = {
        {"oldest goes", false, false, "1", "2"},
        {"a fetch keeps it", true, false, "2", "1"},
        {"made most recent", false, true, "2", "1"},
    };
    auto files = UsageFileCache::createInstanceWithApiKey("K", "79");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The rounds share one file cache, so each starts from an emptied folder.
        files->removeCache();
        UsageImageCache images(files);
        images.setMaxImageCached(2);
        images.save({1}, "1");
        images.save({2}, "2");
        if (c.fetchFirstBetween) {
            EXPECT_EQ(images.get("1"), platform::Data{1});
        }
        if (c.touchFirstBetween)
            images.setAsMostRecentlyUsed("1");
        // With a maximum of 2 the third picture pushes one out. Left alone, the order of use is 1,
        // 2 and "1" goes; after the fetch or the touch it is 2, 1 and "2" goes.
        images.save({3}, "3");
        EXPECT_FALSE(images.get(c.evicted).has_value());
        EXPECT_FALSE(files->get(UsageImageCache::imageIdToFileName(c.evicted), false).has_value());
        EXPECT_TRUE(images.get(c.kept).has_value());
        EXPECT_EQ(images.storedIds().size(), 2u);
    }
}

TEST_F(CachesTest, theImageCacheIsMadeOnceUnlessRecreated) {
    auto files = UsageFileCache::createInstanceWithApiKey("K", "79");
    auto first = UsageImageCache::createInstanceWithFileCache(files);
    first->setMaxImageCached(1);
    // Once an instance exists the argument no longer matters, so even null gives back the first
    // one.
    EXPECT_EQ(UsageImageCache::createInstanceWithFileCache(nullptr), first);
    // A kept index is read by the new instance.
    ASSERT_TRUE(
        files
            ->save(platform::Value(platform::Dictionary{{"index", platform::Dictionary{{"7", "usageImage7"}}},
                                                        {"lru", platform::Array{"7"}}}),
                   "imageCache", false)
            .has_value());
    auto second = UsageImageCache::recreateInstanceWithFileCache(files);
    EXPECT_NE(second, first);
    EXPECT_EQ(UsageImageCache::instance(), second);
    // This test files no picture for "7", so the listed ids come from the index alone.
    EXPECT_EQ(second->storedIds(), std::vector<std::string>{"7"});
}

TEST_F(CachesTest, theImageCacheReadsBackItsKeptForm) {
    auto files = UsageFileCache::createInstanceWithApiKey("K", "79");
    auto kept = UsageImageCache::createInstanceWithFileCache(files);
    kept->setMaxImageCached(2);
    kept->save({1}, "1");
    kept->save({2}, "2");
    ASSERT_TRUE(kept->get("1").has_value()); // "2" is now the least recently used
    ASSERT_TRUE(files->save(kept->encodeWithCoder(), "imageCache", false).has_value());
    auto read = UsageImageCache::recreateInstanceWithFileCache(files);
    EXPECT_EQ(read->useOrder(), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(read->cacheUpdateTimestamp(), 0);
    // The order is 2, 1 and a third picture exceeds the maximum of 2, so "2" is dropped and "3"
    // joins at the recent end.
    read->save({3}, "3"); // the maximum came back too
    EXPECT_EQ(read->useOrder(), (std::vector<std::string>{"1", "3"}));
}

TEST_F(CachesTest, theImageCacheRefusesWhatItCannotKeep) {
    auto files = UsageFileCache::createInstanceWithApiKey("K", "79");
    UsageImageCache images(files);
    images.save({}, "1");
    // An empty id or one with anything but digits is refused, which also keeps path parts out of
    // the file names made from ids.
    for (const char* id : {"", "../../Documents/settings", "12a", "/1"})
        images.save({9}, id);
    EXPECT_TRUE(images.storedIds().empty());
    EXPECT_FALSE(images.remove("77"));
    images.save({7}, "7");
    ASSERT_TRUE(files->remove(UsageImageCache::imageIdToFileName("7"), false)); // gone behind its back
    // The failed fetch also clears the stale id from both the index and the order of use.
    EXPECT_FALSE(images.get("7").has_value());
    EXPECT_TRUE(images.storedIds().empty());
    EXPECT_TRUE(images.useOrder().empty());
}

TEST_F(CachesTest, aReportAskingForAdsListsTheCachedImages) {
    auto session = UsageSession::createActiveUsageSession("K");
    auto files = UsageFileCache::createInstanceWithApiKey("K", "79");
    auto images = UsageImageCache::createInstanceWithFileCache(files);
    images->save({1}, "42");
    // No cache is passed in, so the pictures come from the shared instance made above. The id
    // fills the last eight of the nineteen bytes compared, high byte first: 42 is 0x2A.
    const platform::Data report = UsageSession::dataForSessions({}, true, false, false, false);
    // After the format number and the three-value ad block: the time stamp, one image, its id.
    EXPECT_EQ(hex(platform::Data(report.begin() + 8, report.begin() + 27)),
              "00 00 00 00 00 00 00 00 00 01 01 00 00 00 00 00 00 00 2A");
}

} // namespace
