#include "ads/adnet/ADNTiming.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include <cmath>

std::optional<ADNTiming> ADNTiming::withDictionaryRepresentation(const platform::Value& dictionary) {
    const platform::Value* category = dictionary.find("category");
    if (!category || !category->isString())
        return std::nullopt;
    ADNTiming timing(category->asString());
    if (const platform::Value* start = dictionary.find("start"))
        timing.m_startSeconds = start->numberValue();
    if (const platform::Value* end = dictionary.find("end"))
        timing.m_endSeconds = end->numberValue();
    if (!std::isfinite(timing.m_startSeconds) || !std::isfinite(timing.m_endSeconds))
        return std::nullopt;
    if (const platform::Value* data = dictionary.find("userData"); data && data->isDictionary())
        timing.m_userData = data->asDictionary();
    return timing;
}

double ADNTiming::counter() {
    // The device's uptime: setting the phone's clock must not stretch, shrink or reverse a timing.
    // A reading of 0 marks a timing never started, and a virtual device's uptime is 0 at the moment
    // it starts, so the counter runs one second ahead of it.
    return platform::monotonicNow() + 1.0;
}

void ADNTiming::start() {
    m_startSeconds = counter();
    m_endSeconds = 0;
}

void ADNTiming::end() {
    if (m_startSeconds > 0)
        m_endSeconds = counter();
}

void ADNTiming::reset() {
    m_startSeconds = 0;
    m_endSeconds = 0;
}

uint32_t ADNTiming::elapsedMilliseconds() const {
    if (m_startSeconds <= 0)
        return 0;
    double elapsed =
        m_endSeconds >= m_startSeconds ? m_endSeconds - m_startSeconds : counter() - m_startSeconds;
    double milliseconds = elapsed * 1000.0;
    if (!(milliseconds > 0))
        return 0;
    if (milliseconds >= 4294967295.0)
        return 4294967295u;
    return static_cast<uint32_t>(milliseconds);
}

std::string ADNTiming::elapsedMillisecondsString() const {
    // Unsigned: a timing of more than 24.8 days must not come out negative.
    return platform::format("%u", elapsedMilliseconds());
}

void ADNTiming::setValue(std::optional<platform::Value> value, const std::string& key) {
    if (!m_userData)
        m_userData.emplace();
    if (value)
        (*m_userData)[key] = std::move(*value);
}

std::optional<platform::Value> ADNTiming::valueForKey(const std::string& key) const {
    if (!m_userData)
        return std::nullopt;
    auto found = m_userData->find(key);
    if (found == m_userData->end())
        return std::nullopt;
    return found->second;
}

void ADNTiming::removeValueForKey(const std::string& key) {
    if (m_userData)
        m_userData->erase(key);
}

platform::Dictionary ADNTiming::dictionaryRepresentation() const {
    platform::Dictionary out{{"category", m_category}, {"start", m_startSeconds}, {"end", m_endSeconds}};
    if (m_userData)
        out["userData"] = *m_userData;
    return out;
}

std::string ADNTiming::description() const {
    return platform::format("%@ (0x%lx): %@", "ADNTiming",
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)),
                            platform::Value(dictionaryRepresentation()));
}

ADNTimingManager::ADNTimingManager(std::string identifier) : m_identifier(std::move(identifier)) {
    loadPersistentTimings();
    m_terminateToken = platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::Application::kWillTerminate,
        [this](const platform::Notification&) { savePersistentTimings(); });
}

ADNTimingManager::~ADNTimingManager() {
    m_terminateToken = {};
    savePersistentTimings();
}

void ADNTimingManager::addTiming(const ADNTiming& timing) {
    m_timings.insert_or_assign(timing.category(), timing);
}

ADNTiming& ADNTimingManager::addTimingWithCategory(const std::string& category) {
    return m_timings.insert_or_assign(category, ADNTiming(category)).first->second;
}

ADNTiming* ADNTimingManager::timingForCategory(const std::string& category) {
    auto found = m_timings.find(category);
    return found == m_timings.end() ? nullptr : &found->second;
}

void ADNTimingManager::removeTimingForCategory(const std::string& category) {
    m_timings.erase(category);
}

void ADNTimingManager::removeTimingsForCategories(const std::vector<std::string>& categories) {
    for (const auto& category : categories)
        removeTimingForCategory(category);
}

std::vector<std::string> ADNTimingManager::categories() const {
    std::vector<std::string> out;
    for (const auto& [category, timing] : m_timings)
        out.push_back(category);
    return out;
}

std::vector<ADNTiming> ADNTimingManager::timings() const {
    std::vector<ADNTiming> out;
    for (const auto& [category, timing] : m_timings)
        out.push_back(timing);
    return out;
}

namespace {

// Beside the timings, the device start whose uptime they were read on.
std::string startKeyFor(const std::string& timingsKey) {
    return timingsKey + "_deviceStart";
}

// Readings are the uptime of one start of the device and compare only with readings of that
// start. An ended timing's elapsed time is the difference of two readings of one start, right
// after any restart, so it is kept, data and all, for the next ad request to report. A running
// timing measures up to the current reading: one begun on another start of the device (or, on
// this one, after the current reading) would report a meaningless time, so it is dropped rather
// than loaded as stored; its category starts afresh when it is next started.
bool keepsItsMeaning(const ADNTiming& timing, bool sameStart, double now) {
    if (timing.startSeconds() <= 0)
        return true; // never started: no reading
    if (timing.endSeconds() >= timing.startSeconds())
        return true; // ended
    return sameStart && timing.startSeconds() <= now;
}

} // namespace

void ADNTimingManager::loadPersistentTimings() {
    auto& defaults = platform::UserDefaults::standard();
    auto stored = defaults.objectForKey(userDefaultsKey());
    if (!stored || !stored->isDictionary())
        return;
    const bool sameStart =
        defaults.stringForKey(startKeyFor(userDefaultsKey())) == platform::Device::current().startIdentifier;
    double now = ADNTiming::counter();
    for (const auto& [category, form] : stored->asDictionary()) {
        // Only entries of the form we write are loaded: one kept under another name than its own
        // category could never be removed by that timing, and a reading that is not a finite
        // number would report nonsense.
        auto timing = ADNTiming::withDictionaryRepresentation(form);
        if (!timing || timing->category() != category)
            continue;
        if (!keepsItsMeaning(*timing, sameStart, now))
            continue;
        m_timings.insert_or_assign(category, *timing);
    }
}

void ADNTimingManager::savePersistentTimings() {
    platform::Dictionary all;
    for (const auto& [category, timing] : m_timings)
        all[category] = timing.dictionaryRepresentation();
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(userDefaultsKey(), all);
    defaults.setString(startKeyFor(userDefaultsKey()), platform::Device::current().startIdentifier);
    (void)defaults.synchronize(); // failures are logged by the defaults
}
