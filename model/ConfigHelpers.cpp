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
#include "platform/foundation/Home.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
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

// The calendar date a stored series date names. Each is the local midnight of the day it was
// entered on, in the zone in force then: a midnight of the zone now in force is read in it, any
// other as the midnight of a zone from UTC-12 to UTC+12 (the date of the instant twelve hours on,
// in UTC), so a zone changed since does not make it another date.
CalendarDate seriesDate(platform::Date stored) {
    if (Config::stripTimeFromDate(stored) == stored)
        return CalendarDate::of(stored);
    const double days = std::floor((stored.timeIntervalSince1970() + 12.0 * 3600.0) / 86400.0);
    if (!std::isfinite(days))
        return CalendarDate::of(stored);
    const platform::CivilDay utc = platform::civilFromDays(int64_t(std::clamp(days, -1e7, 1e7)));
    return {int(utc.year), utc.month, utc.day};
}

// One value per calendar date, oldest first: a date's second value replaces its first, a value of
// a date before the last one stored takes its place in the order.
void updateSeries(std::vector<float>& values, std::vector<platform::Date>& dates, float value) {
    const platform::Date today = Config::stripTimeFromDate(platform::now());
    if (values.size() != dates.size()) {
        // A damaged pair of series: the value is added, the order left to the reader.
        values.push_back(value);
        dates.push_back(today);
        return;
    }
    const CalendarDate date = CalendarDate::of(today);
    size_t at = dates.size();
    while (at > 0 && date < seriesDate(dates[at - 1]))
        --at;
    if (at > 0 && seriesDate(dates[at - 1]) == date) {
        values[at - 1] = value;
        dates[at - 1] = today;
        return;
    }
    values.insert(values.begin() + std::ptrdiff_t(at), value);
    dates.insert(dates.begin() + std::ptrdiff_t(at), today);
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
    updateSeries(weights, weightsDates, value);
}
void Config::updateChest(float value) {
    updateSeries(chests, chestsDates, value);
}
void Config::updateWaist(float value) {
    updateSeries(waists, waistsDates, value);
}
void Config::updateHips(float value) {
    updateSeries(hips, hipsDates, value);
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
    if (::mkdir(path.c_str(), 0700) != 0) {
        platform::warn("Could not create the folder " + path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    return path;
}
