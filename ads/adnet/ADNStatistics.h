#pragma once

// What happened to the SDK's ads between two ad requests: counters, one-shot flags and named
// timings, and the random session id. Every ad request carries a snapshot (parameters()), after
// which most entries are cleared.
//
//   auto& stats = ADNStatistics::sharedStatistics();
//   stats.incrementAdRequestCount();
//   std::string url = stats.urlForClick(clicked);    // counts the click, starts "pcl"
//   platform::Dictionary snapshot = stats.parameters();
//
// Counters and flags live in an ADNStatisticsCore kept in the user defaults ("adnet_stats_<id>");
// timings in an ADNTimingManager. The shared instance lives for the process and is never
// destroyed, so it saves its counters and flags at the end of the run-loop turn that changed
// them, and both counters and timings when the application terminates or enters the background. The session
// id is 64 bits from the operating system's random source, so ids of different devices do not collide and
// cannot be guessed from the time.

#include "ads/adnet/ADNTiming.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ADNStatisticsCore {
public:
    explicit ADNStatisticsCore(std::string identifier);
    ~ADNStatisticsCore();
    ADNStatisticsCore(const ADNStatisticsCore&) = delete;
    ADNStatisticsCore& operator=(const ADNStatisticsCore&) = delete;

    const std::string& identifier() const { return m_identifier; }
    std::string userDefaultsKey() const { return "adnet_stats_" + m_identifier; }

    void loadPersistentStatistics();
    void savePersistentStatistics();
    void synchronize() { savePersistentStatistics(); }
    // Saves by itself at the end of every run-loop turn that changed an entry.
    void setSavesOnChange(bool saves) { m_savesOnChange = saves; }

    // Each stores the value only when it is of its kind; anything else leaves the entry alone.
    void setString(const platform::Value& value, const std::string& key);
    void setNumber(const platform::Value& value, const std::string& key);
    void setDate(const platform::Value& value, const std::string& key);
    void setArray(const platform::Value& value, const std::string& key);
    void setDictionary(const platform::Value& value, const std::string& key);
    const platform::Value* objectForKey(const std::string& key) const;
    // The stored entry as it is, of whatever kind (the setters keep each key to its kind, but the
    // dictionary read back from the user defaults is not checked); null when it is absent.
    const platform::Value* stringForKey(const std::string& key) const;
    const platform::Value* numberForKey(const std::string& key) const;
    const platform::Value* dateForKey(const std::string& key) const;
    const platform::Value* arrayForKey(const std::string& key) const;
    const platform::Value* dictionaryForKey(const std::string& key) const;
    int64_t addValue(int64_t value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();

private:
    void changed();
    void setObject(const platform::Value& value, const std::string& key,
                   bool (platform::Value::*matches)() const);

    std::string m_identifier;
    platform::Dictionary m_statistics;
    bool m_savesOnChange = false;
    platform::DelayedCalls m_later;
};

class ADNStatistics {
public:
    static ADNStatistics& sharedStatistics();
    // Drops the shared instance (tests start each case from a fresh home).
    static void releaseSharedStatistics();
    static uint64_t randomUInt64();
    static const std::vector<std::string>& allTimingNames();

    uint64_t sessionId() const { return m_sessionId; }

    int64_t adRequestCount() const;
    void setAdRequestCount(int64_t count);
    int64_t incrementAdRequestCount();
    void incrementClickCount() { m_statistics.addValue(1, "pcc"); }
    void incrementPageNavigationCount() { m_statistics.addValue(1, "plpnc"); }
    void incrementSSLPageNavigationCount() { m_statistics.addValue(1, "plpsnc"); }
    void resetClickCount() { m_statistics.setNumber(0, "pcc"); }
    void resetPageNavigationCount() { m_statistics.setNumber(0, "plpnc"); }
    void resetSSLPageNavigationCount() { m_statistics.setNumber(0, "plpsnc"); }

    // A flag is the number 1 under its key while set, and no entry at all while clear.
    void setFlagWithParameterName(const std::string& name) { m_statistics.setNumber(1, name); }
    void resetFlagWithParameterName(const std::string& name) { m_statistics.removeObjectForKey(name); }
    void setBreakOutToSafari() { setFlagWithParameterName("pcbo"); }
    void resetBreakOutToSafari() { resetFlagWithParameterName("pcbo"); }
    void setAppOpenInterstitialTimeOut() { setFlagWithParameterName("aoi_timedout"); }
    void resetAppOpenInterstitialTimeOut() { resetFlagWithParameterName("aoi_timedout"); }
    void setAppOpenInterstitialNoFill() { setFlagWithParameterName("aoi_nofill"); }
    void resetAppOpenInterstitialNoFill() { resetFlagWithParameterName("aoi_nofill"); }
    void setClickBackgroundedApp() { setFlagWithParameterName("pclb"); }
    void resetClickBackgroundedApp() { resetFlagWithParameterName("pclb"); }

    ADNTiming* timingNamed(const std::string& name) { return m_timingMgr->timingForCategory(name); }
    ADNTiming& startTimingNamed(const std::string& name);
    void endTimingNamed(const std::string& name);
    void removeTimingNamed(const std::string& name) { m_timingMgr->removeTimingForCategory(name); }
    bool isTimingClick();

    // Counts a click on an ad and returns the URL to open (with the click signals, when the
    // click-signal module writes any).
    std::string urlForClick(const std::string& url);
    void addClickTrackingURL(const std::string& url);
    platform::Dictionary parameters();
    void synchronize();

    ADNStatisticsCore& core() { return m_statistics; }

private:
    ADNStatistics();

    uint64_t m_sessionId = 0;
    ADNStatisticsCore m_statistics{"shared"};
    std::unique_ptr<ADNTimingManager> m_timingMgr;
    std::vector<platform::ObserverToken> m_tokens;
};
