/*
 * Gathers counters, flags and timings between ad requests and turns them into the dictionary a
 * request carries. Counters and flags pass through typed setters into one dictionary, where a
 * change can schedule a save; timings sit in a separate manager that click handling and the
 * snapshot both work on. A click starts the "pcl" timing and hangs its data on it, a later
 * tracking URL adds to that same timing, and parameters() reports and then clears it. So
 * urlForClick() has to come before addClickTrackingURL(), and both before the snapshot that is to
 * include the click.
 */
#include "ads/adnet/ADNStatistics.h"

#include "ads/adnet/ADNClickSignals.h"
#include "ads/adnet/ADNNetworkUtilities.h"
#include "ads/adnet/ADNNotification.h"
#include "ads/adnet/ADNSettings.h"
#include "ads/adnet/ADNURL.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <sys/random.h>

namespace {

// Made on first use and kept for the process (never destroyed at exit, when the defaults and the
// bundle it saves through may already be gone); tests release it explicitly.
ADNStatistics* shared = nullptr;

} // namespace

ADNStatisticsCore::ADNStatisticsCore(std::string identifier) : m_identifier(std::move(identifier)) {
    loadPersistentStatistics();
}

// The delayed save captures this, so it is cancelled before the object goes; saving directly
// afterwards keeps the changes it would have written.
ADNStatisticsCore::~ADNStatisticsCore() {
    m_later.cancelPreviousPerformRequests();
    savePersistentStatistics();
}

// Does nothing until saving on change is switched on. One pending save is enough for a burst of
// changes, because it writes the whole dictionary as it stands when it runs.
void ADNStatisticsCore::changed() {
    if (m_savesOnChange && m_later.pendingCount() == 0)
        m_later.performAfterDelay(0, [this] { savePersistentStatistics(); });
}

void ADNStatisticsCore::removeObjectForKey(const std::string& key) {
    if (m_statistics.erase(key))
        changed();
}

void ADNStatisticsCore::removeAllObjects() {
    m_statistics.clear();
    changed();
}

// Merges rather than replaces: a stored entry overwrites one with the same key, and entries
// present only in memory stay. Writing to m_statistics directly bypasses changed(), so loading
// schedules no save.
void ADNStatisticsCore::loadPersistentStatistics() {
    auto stored = platform::UserDefaults::standard().objectForKey(userDefaultsKey());
    if (stored && stored->isDictionary())
        for (const auto& [key, value] : stored->asDictionary())
            m_statistics[key] = value;
}

void ADNStatisticsCore::savePersistentStatistics() {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(userDefaultsKey(), m_statistics);
    (void)defaults.synchronize(); // failures are logged by the defaults
}

namespace {

// A number is what the platform's number class holds: booleans too.
bool isNumberOrBoolean(const platform::Value& value) {
    return value.isNumber() || value.isBoolean();
}

} // namespace

// The kind test comes in as a pointer to a member of Value, so the typed setters differ only in
// the test they pass. A mismatch schedules no save either.
void ADNStatisticsCore::setObject(const platform::Value& value, const std::string& key,
                                  bool (platform::Value::*matches)() const) {
    if ((value.*matches)()) {
        m_statistics[key] = value;
        changed();
    }
}

void ADNStatisticsCore::setString(const platform::Value& value, const std::string& key) {
    setObject(value, key, &platform::Value::isString);
}

// Tests the value itself instead of going through setObject(), because two kinds are accepted and
// one member pointer cannot express that.
void ADNStatisticsCore::setNumber(const platform::Value& value, const std::string& key) {
    if (isNumberOrBoolean(value)) {
        m_statistics[key] = value;
        changed();
    }
}

void ADNStatisticsCore::setDate(const platform::Value& value, const std::string& key) {
    setObject(value, key, &platform::Value::isDate);
}

void ADNStatisticsCore::setArray(const platform::Value& value, const std::string& key) {
    setObject(value, key, &platform::Value::isArray);
}

void ADNStatisticsCore::setDictionary(const platform::Value& value, const std::string& key) {
    setObject(value, key, &platform::Value::isDictionary);
}

// The result points into m_statistics, so it must not be used after the entry is removed, and a
// later write to the key shows through it.
const platform::Value* ADNStatisticsCore::objectForKey(const std::string& key) const {
    auto found = m_statistics.find(key);
    return found == m_statistics.end() ? nullptr : &found->second;
}

const platform::Value* ADNStatisticsCore::stringForKey(const std::string& key) const {
    return objectForKey(key);
}

const platform::Value* ADNStatisticsCore::numberForKey(const std::string& key) const {
    return objectForKey(key);
}

const platform::Value* ADNStatisticsCore::dateForKey(const std::string& key) const {
    return objectForKey(key);
}

const platform::Value* ADNStatisticsCore::arrayForKey(const std::string& key) const {
    return objectForKey(key);
}

const platform::Value* ADNStatisticsCore::dictionaryForKey(const std::string& key) const {
    return objectForKey(key);
}

// A missing entry counts as 0, so adding 1 stores 1 the first time, and a stored 4 becomes 5. The
// sum is taken first because current points at the entry about to be overwritten.
int64_t ADNStatisticsCore::addValue(int64_t value, const std::string& key) {
    const platform::Value* current = objectForKey(key);
    int64_t sum = (current ? current->integerValue() : 0) + value;
    m_statistics[key] = sum;
    changed();
    return sum;
}

ADNStatistics& ADNStatistics::sharedStatistics() {
    if (!shared)
        shared = new ADNStatistics;
    return *shared;
}

// Deleting the instance also saves its counters and timings through the members' destructors, so
// the next shared instance loads them again unless the defaults are emptied in between.
void ADNStatistics::releaseSharedStatistics() {
    delete shared;
    shared = nullptr;
}

uint64_t ADNStatistics::randomUInt64() {
    uint64_t value = 0;
    auto* bytes = reinterpret_cast<char*>(&value);
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for, so each pass continues at the first byte
    // not yet filled.
    while (filled < sizeof value) {
        ssize_t got = getrandom(bytes + filled, sizeof value - filled, 0);
        if (got <= 0)
            break;
        filled += size_t(got);
    }
    return value;
}

// parameters() walks this list, so a timing under another name is neither reported nor cleared by
// it.
const std::vector<std::string>& ADNStatistics::allTimingNames() {
    static const std::vector<std::string> names{"prl", "pcl", "pai", "ppcl", "pcrl", "plpl", "plpd", "ptime"};
    return names;
}

ADNStatistics::ADNStatistics() : m_timingMgr(std::make_unique<ADNTimingManager>("shared")) {
    m_sessionId = randomUInt64();
    m_statistics.setSavesOnChange(true);
    // A phone may end an application in the background without telling it.
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto name : {platform::Application::kWillTerminate, platform::Application::kDidEnterBackground})
        m_tokens.push_back(
            center.addObserver(this, name, [this](const platform::Notification&) { synchronize(); }));
}

int64_t ADNStatistics::adRequestCount() const {
    const platform::Value* count = m_statistics.objectForKey("preqs");
    return count ? count->integerValue() : 0;
}

void ADNStatistics::setAdRequestCount(int64_t count) {
    m_statistics.setNumber(count, "preqs");
}

int64_t ADNStatistics::incrementAdRequestCount() {
    return m_statistics.addValue(1, "preqs");
}

// Starting again discards the previous timing together with its data, so nothing from an earlier
// click reaches the new one. The reference points into the manager's std::map: it survives
// starting other timings, but not removing this one.
ADNTiming& ADNStatistics::startTimingNamed(const std::string& name) {
    m_timingMgr->removeTimingForCategory(name);
    ADNTiming& timing = m_timingMgr->addTimingWithCategory(name);
    timing.start();
    return timing;
}

void ADNStatistics::endTimingNamed(const std::string& name) {
    if (ADNTiming* timing = timingNamed(name))
        timing->end();
}

bool ADNStatistics::isTimingClick() {
    ADNTiming* click = timingNamed("pcl");
    return click && click->isActive();
}

// "about:blank" and notification URLs come back untouched and uncounted, leaving a click already
// being timed alone. For the rest the click is counted even when the URL does not parse, but
// signals need a parsed host.
std::string ADNStatistics::urlForClick(const std::string& url) {
    auto parsed = ADNURL::parse(url);
    if (url == "about:blank" || (parsed && ADNNotification::isNotificationURL(*parsed)))
        return url;
    incrementClickCount();
    ADNTiming& click = startTimingNamed("pcl");
    startTimingNamed("pcrl");
    endTimingNamed("ppcl");
    // Wall-clock time, because parameters() measures it against platform::now(); the timing's own
    // readings use the device's uptime.
    click.setValue(platform::now().timeIntervalSince1970(), "date");
    std::string result = url;
    auto ai = ADNNetworkUtilities::parameterValueForKey("ai", url);
    if (ai && !ai->empty()) {
        click.setValue(*ai, "pai");
        std::string signals;
        // Signals go only to the ad service itself.
        if (parsed && parsed->hostIsWithin(ADNSettings::shared().serverHost()) &&
            ADNClickSignals::clickSignals(*ai, signals))
            result = ADNNetworkUtilities::appendQueryKey(signals, std::nullopt, url);
    }
    // "pcrl" thus spans the work of building the click URL, including the signals.
    endTimingNamed("pcrl");
    return result;
}

// Keeps the path from its fifth character on as "pit": "/abc/x" gives "/x". The length check
// guarantees at least one character. Without a "pcl" timing there is no click to attach it to, and
// the call has no effect.
void ADNStatistics::addClickTrackingURL(const std::string& url) {
    auto parsed = ADNURL::parse(url);
    if (!parsed || !parsed->hostIsWithin(ADNSettings::shared().serverHost()) || parsed->path.size() < 5)
        return;
    if (ADNTiming* click = timingNamed("pcl"))
        click->setValue(parsed->path.substr(4), "pit");
}

// Reading is destructive: a second call straight after the first reports little more than the
// session id, the request count and "ptime".
platform::Dictionary ADNStatistics::parameters() {
    platform::Dictionary out;
    out["session_id"] = platform::format("%llu", static_cast<unsigned long long>(m_sessionId));
    // "ppcl" belongs to a click, so without one it is dropped before the loop below could report
    // it.
    if (!timingNamed("pcl"))
        removeTimingNamed("ppcl");
    uint32_t clickMilliseconds = 0;
    if (ADNTiming* click = timingNamed("pcl")) {
        if (m_statistics.objectForKey("pclb")) {
            auto date = click->valueForKey("date");
            if (date && date->isNumber()) {
                // A click 2.5 seconds ago gives 2500. The absolute value covers a clock set back
                // since the click, and the cap comes before the cast because converting a double
                // beyond the uint32_t range is undefined.
                double ms = std::fabs(platform::now().timeIntervalSince1970() - date->numberValue()) * 1000.0;
                clickMilliseconds = ms >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(ms);
            }
        }
        // Only needed for the calculation above; left in place, the loop below would copy it into
        // the snapshot.
        click->removeValueForKey("date");
    }
    for (const std::string& name : allTimingNames()) {
        ADNTiming* timing = timingNamed(name);
        if (!timing)
            continue;
        out[name] = timing->elapsedMillisecondsString();
        for (const auto& [key, value] : timing->keysAndValues())
            out[key] = value;
        // "ptime" stays in the manager and goes into later snapshots too, while the other timings
        // are reported once.
        if (name != "ptime")
            removeTimingNamed(name);
    }
    // Has to follow the loop, since it replaces the elapsed time written there for "pcl" with the
    // time since the click.
    if (clickMilliseconds != 0)
        out["pcl"] = int64_t(clickMilliseconds);
    for (const char* key :
         {"preqs", "pcbo", "aoi_timedout", "aoi_nofill", "pclb", "plpnc", "plpsnc", "pcc"}) {
        const platform::Value* value = m_statistics.objectForKey(key);
        if (value && value->integerValue() != 0)
            out[key] = value->integerValue();
    }
    // Cleared only now, because "pclb" decides the click time above and the flags had to be copied
    // first.
    for (const char* flag : {"pcbo", "aoi_timedout", "aoi_nofill", "pclb"})
        resetFlagWithParameterName(flag);
    // "preqs" is left out on purpose of this reset: it keeps counting across snapshots.
    for (const char* counter : {"plpnc", "plpsnc", "pcc"})
        m_statistics.setNumber(0, counter);
    return out;
}

// Saves at once instead of waiting for the delayed save. Timings are not saved on change, so
// entering the background relies on this call to store them.
void ADNStatistics::synchronize() {
    m_statistics.synchronize();
    m_timingMgr->synchronize();
}
