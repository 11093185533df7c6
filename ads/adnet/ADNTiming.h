#pragma once

// A named stopwatch with optional key/value data, and a named set of them kept in the user
// defaults so that the next ad request, even after a restart, can report them.
//
//   ADNTimingManager manager("shared");          // loads "adnet_timing_shared"
//   manager.addTimingWithCategory("prl").start();
//   ... manager.timingForCategory("prl")->end();
//   manager.timingForCategory("prl")->elapsedMillisecondsString();   // "1500"
//
// Readings are seconds of the device's uptime (counter()), which the user setting the phone's
// clock does not move. Ended timings are kept across launches and restarts alike (their elapsed
// time is the difference of two readings of one start); a timing still running when the device
// restarted is dropped when loaded, as its start means nothing to the new uptime.

#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ADNTiming {
public:
    explicit ADNTiming(std::string category) : m_category(std::move(category)) {}
    static std::optional<ADNTiming> withDictionaryRepresentation(const platform::Value& dictionary);

    static double counter();

    void start();
    void end();
    void reset();
    bool isActive() const { return m_startSeconds > 0 && m_endSeconds == 0; }
    uint32_t elapsedMilliseconds() const;
    std::string elapsedMillisecondsString() const;

    void setValue(std::optional<platform::Value> value, const std::string& key);
    std::optional<platform::Value> valueForKey(const std::string& key) const;
    void removeValueForKey(const std::string& key);
    platform::Dictionary keysAndValues() const { return m_userData.value_or(platform::Dictionary()); }

    const std::string& category() const { return m_category; }
    double startSeconds() const { return m_startSeconds; }
    double endSeconds() const { return m_endSeconds; }

    platform::Dictionary dictionaryRepresentation() const;
    std::string description() const;

private:
    std::string m_category;
    double m_startSeconds = 0;
    double m_endSeconds = 0;
    std::optional<platform::Dictionary> m_userData;
};

class ADNTimingManager {
public:
    explicit ADNTimingManager(std::string identifier);
    ~ADNTimingManager();
    ADNTimingManager(const ADNTimingManager&) = delete;
    ADNTimingManager& operator=(const ADNTimingManager&) = delete;

    const std::string& identifier() const { return m_identifier; }
    std::string userDefaultsKey() const { return "adnet_timing_" + m_identifier; }

    void addTiming(const ADNTiming& timing);
    ADNTiming& addTimingWithCategory(const std::string& category);
    ADNTiming* timingForCategory(const std::string& category);
    void removeTiming(const ADNTiming& timing) { removeTimingForCategory(timing.category()); }
    void removeTimingForCategory(const std::string& category);
    void removeTimingsForCategories(const std::vector<std::string>& categories);
    void removeAllTimings() { m_timings.clear(); }
    std::vector<std::string> categories() const;
    std::vector<ADNTiming> timings() const;

    void loadPersistentTimings();
    void savePersistentTimings();
    void synchronize() { savePersistentTimings(); }

private:
    std::string m_identifier;
    std::map<std::string, ADNTiming> m_timings;
    platform::ObserverToken m_terminateToken;
};
