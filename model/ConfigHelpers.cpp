// The helpers the rest of the program calls on the settings: units, calendar days, body series,
// height and age defaults, strides, device capabilities, the background flag and a scratch folder.

#include "model/Config.h"
#include "model/Converter.h"
#include "model/Day.h"
#include "model/DeviceHardware.h"
#include "model/NumericCasts.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/CivilDate.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace {

float lastOr(const std::vector<float>& series, float fallback) {
    return series.empty() ? fallback : series.back();
}

struct SeriesFields {
    std::vector<float> Config::*values;
    std::vector<platform::Date> Config::*dates;
    std::vector<EnteredDay> Config::*days;
};

SeriesFields fieldsOf(BodyMeasure measure) {
    switch (measure) {
    case BodyMeasure::Chest:
        return {&Config::chests, &Config::chestsDates, &Config::chestsDays};
    case BodyMeasure::Waist:
        return {&Config::waists, &Config::waistsDates, &Config::waistsDays};
    case BodyMeasure::Hips:
        return {&Config::hips, &Config::hipsDates, &Config::hipsDays};
    case BodyMeasure::Weight:
        break;
    }
    return {&Config::weights, &Config::weightsDates, &Config::weightsDays};
}

// Today's value goes last, as the latest one entered, in place of any value of today's date that
// is already there, wherever a clock set back has left it. A value whose date is only a guess (an
// earlier build did not keep it) stays: it may have been entered on another date.
void updateSeries(Config& config, BodyMeasure measure, float value) {
    const SeriesFields fields = fieldsOf(measure);
    auto& values = config.*fields.values;
    auto& dates = config.*fields.dates;
    auto& days = config.*fields.days;
    const platform::Date now = platform::now();
    const CalendarDate today = CalendarDate::of(now);
    if (values.size() != dates.size() || days.size() != dates.size()) {
        // The dates nobody kept are fixed now, before the zone moves on; a damaged pair of lists
        // gets the value added and is left to its readers.
        std::vector<EnteredDay> known;
        for (const BodyEntry& entry : config.bodyEntries(measure))
            known.push_back({entry.date, entry.guessed});
        days = std::move(known);
        if (values.size() != dates.size()) {
            values.push_back(value);
            dates.push_back(Config::stripTimeFromDate(now));
            return;
        }
    }
    for (size_t i = days.size(); i-- > 0;) {
        if (days[i].date != today || days[i].guessed)
            continue;
        values.erase(values.begin() + std::ptrdiff_t(i));
        dates.erase(dates.begin() + std::ptrdiff_t(i));
        days.erase(days.begin() + std::ptrdiff_t(i));
    }
    values.push_back(value);
    dates.push_back(Config::stripTimeFromDate(now));
    days.push_back({today, false});
}

bool hasCapability(int32_t bit) {
    return (DeviceHardware().platformCapabilities() & bit) == bit;
}

} // namespace

bool Config::isMetric() const {
    if (metricMode == 1)
        return false;
    if (metricMode == 2)
        return true;
    return platform::Locale::current().usesMetricSystem;
}

std::string Config::getDecimalSeparator() const {
    return platform::Locale::current().decimalSeparator;
}

std::string Config::getCSVSeparator() const {
    return getDecimalSeparator() == "," ? ";" : ",";
}

platform::Date Config::stripTimeFromDate(platform::Date date) {
    return platform::Calendar::startOfDay(date);
}

float Config::getWeight() const {
    return lastOr(weights, 68.0f);
}
float Config::getChest() const {
    return lastOr(chests, 0.0f);
}
float Config::getWaist() const {
    return lastOr(waists, 0.0f);
}
float Config::getHips() const {
    return lastOr(hips, 0.0f);
}

void Config::updateWeight(float value) {
    updateSeries(*this, BodyMeasure::Weight, value);
}
void Config::updateChest(float value) {
    updateSeries(*this, BodyMeasure::Chest, value);
}
void Config::updateWaist(float value) {
    updateSeries(*this, BodyMeasure::Waist, value);
}
void Config::updateHips(float value) {
    updateSeries(*this, BodyMeasure::Hips, value);
}

std::vector<BodyEntry> Config::bodyEntries(BodyMeasure measure) const {
    const SeriesFields fields = fieldsOf(measure);
    const auto& values = this->*fields.values;
    const auto& dates = this->*fields.dates;
    const auto& days = this->*fields.days;
    const size_t count = std::min(values.size(), dates.size());
    const bool kept = days.size() == values.size() && days.size() == dates.size();
    std::vector<BodyEntry> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i)
        entries.push_back(kept ? BodyEntry{values[i], days[i].date, days[i].guessed}
                               : BodyEntry{values[i], guessedEntryDate(dates[i]), true});
    return entries;
}

CalendarDate Config::guessedEntryDate(platform::Date storedMidnight) {
    if (stripTimeFromDate(storedMidnight) == storedMidnight)
        return CalendarDate::of(storedMidnight);
    // The one date whose midnight, in a zone from UTC-10 to UTC+13:45, the instant is: the first
    // UTC midnight at or after ten hours before it.
    const double days = std::ceil((storedMidnight.timeIntervalSince1970() - 10.0 * 3600.0) / 86400.0);
    if (!std::isfinite(days))
        return CalendarDate::of(storedMidnight);
    const platform::CivilDay civil = platform::civilFromDays(int64_t(std::clamp(days, -1e7, 1e7)));
    return {int(civil.year), civil.month, civil.day};
}

float Config::getHeight() const {
    return height == 0.0f ? 1.72f : height;
}
float Config::getAge() const {
    return age == 0.0f ? 30.0f : age;
}

void Config::recalculateAutoStride() {
    if (strideCalcMode == 1)
        return;
    const double k = isMen ? 0.415 : 0.413;
    const float feet = narrowToFloat(Converter::metersToFeets(getHeight()) * k);
    walkStride = Converter::feetsToMeters(feet);
    jogStride = narrowToFloat(walkStride * 1.5);
    runStride = narrowToFloat(double(walkStride) + double(walkStride));
}

bool Config::allowedToUseGPS() const {
    return true;
}
bool Config::doesSupportGPS() const {
    return hasCapability(DeviceHardware::kCapabilityGPS);
}
bool Config::doesSupportLowPowerGPS() const {
    return hasCapability(DeviceHardware::kCapabilityLowPowerGPS);
}
bool Config::doesSupportAccurateGPS() const {
    return hasCapability(DeviceHardware::kCapabilityLowPowerGPS);
}
bool Config::doesSupportProximitySensor() const {
    return hasCapability(DeviceHardware::kCapabilityProximity);
}

void Config::applicationDidEnterBackground() {
    isBackground = true;
}
void Config::applicationWillEnterForeground() {
    isBackground = false;
}

void Config::deInit() {
    m_observers.clear();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::optional<std::string> Config::createTemporaryDirectory() const {
    const std::string path =
        platform::appendingPathComponent(platform::Home::tmp(), platform::Uuid::newUuidString());
    // Without intermediate folders: a missing temporary folder is an error, not something to invent.
    if (!platform::FileManager::isDirectory(platform::Home::tmp())) {
        platform::warn("Could not create the folder " + path + ": " + std::strerror(ENOENT));
        return std::nullopt;
    }
    // Through the file layer: a failed run removes it again. A folder that cannot be made is kept
    // as a failed write: the export that needed it ends there, and the run's error leads with it.
    if (auto made = platform::FileManager::createDirectory(path); !made) {
        platform::noteFailedWrite(path, made.error());
        return std::nullopt;
    }
    return path;
}
