// The settings file's key table: which field each key fills, its type, the range of values that can
// stand for it and its default, and the reading and writing of the table against a property-list
// dictionary.

#include "model/BaseAltitude.h"
#include "model/Config.h"
#include "model/NumericCasts.h"
#include "model/StoredRanges.h"
#include "platform/foundation/CivilDate.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <variant>

using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::Value;

namespace {

using Field =
    std::variant<float Config::*, double Config::*, int32_t Config::*, uint32_t Config::*, bool Config::*,
                 std::vector<float> Config::*, Date Config::*, platform::Relaxed<float> Config::*,
                 platform::Relaxed<uint32_t> Config::*, platform::Relaxed<bool> Config::*>;

// The plain type of a field, seen through the Relaxed wrapper of the fields the pacer shares.
template <typename T> struct PlainOf { using type = T; };
// Without this unwrapping a Relaxed<bool> would match neither the bool nor the integer branch of
// the visitors below, which pick their conversion by comparing plain types.
template <typename T> struct PlainOf<platform::Relaxed<T>> { using type = T; };
// The reference and const have to go first: decltype of config.*member is an lvalue reference, and
// a const one when the object is const, as it is in storedValue.
template <typename T> using Plain = typename PlainOf<std::remove_cvref_t<T>>::type;

using Range = StoredRange;

// A value outside its range, NaN or beyond the field's own type is damage: an edited or broken
// file, never something this program writes, and it is not used. The ranges of what the user
// picks are in StoredRanges.h, with the pickers'.
constexpr Range kAnyNumber{};
// The upper end of 1e9 is below the largest int32_t, 2147483647, so this range holds for every
// numeric field type in the table without further narrowing.
constexpr Range kNotNegative{0.0, 1e9};
constexpr Range kThreshold{0.0, 10.0}; // g, the step detector's dead bands
constexpr Range kIdleHours{0.0, 24.0}; // 0 turns the detector off
constexpr Range kMinutes{0.0, 1440.0};
// Starts at 1, unlike kMinutes, so a stored 0 is refused and the row's default of one minute is
// used.
constexpr Range kLockMinutes{1.0, 1440.0};
constexpr Range kCount{0.0, 2147483647.0};
// For metricMode the states are those isMetric() tells apart: 1 is not metric, 2 is metric, and 0
// leaves it to the locale.
constexpr Range kThreeStates{0.0, 2.0};
constexpr Range kPacerModes{0.0, 3.0};
// Zero is left out on purpose of the range: a stored pacer speed of 0 counts as damage and becomes
// the default of 5.
constexpr Range kSpeed{0.1, 100.0};           // km/h
constexpr Range kSpeedDifference{0.0, 100.0}; // km/h
constexpr Range kStepRate{1.0, 1000.0};       // steps a minute
constexpr Range kStepRateDifference{0.0, 1000.0};
constexpr Range kAltitude{-kBaseAltitudeLimit, kBaseAltitudeLimit}; // metres
constexpr Range kLatitude{-90.0, 90.0};
constexpr Range kLongitude{-180.0, 180.0};
constexpr Range kAccuracy{-1.0, 1e7}; // metres, -1 when unknown

// One row ties a key to a member of Config. The type of the member pointer, not anything written
// in the row, decides how the value is checked, converted and written, so changing a field's type
// in Config changes its format here too.
struct Setting {
    std::string_view key;
    Field field;
    // A double for all field types: a bool takes anything but 0 as true, an integer is cast from
    // it, and lists and dates ignore it. It is not checked against the range.
    double fallback = 0.0;
    // Applies to numbers and to the elements of a list. Bool and date fields are read without
    // looking at it.
    Range range = kAnyNumber;
    // Defaults that depend on the sex or the device; they read the object as it is at that moment.
    double (*dependentFallback)(const Config&) = nullptr;
};

// A body series is three lists of one length: the values, the local midnights of the days they
// were entered on and those days' calendar dates as "yyyy-MM-dd". The third came later: files
// without it read their dates from the midnights, as well as an instant can tell, and keep that
// guess as "yyyy-MM-dd?", so that it stays a guess.
struct BodySeries {
    std::string_view valuesKey;
    std::string_view datesKey;
    std::string_view daysKey;
    // The writer hands this to bodyEntries() to get the calendar dates, while the reader fills the
    // lists through the member pointers below, so both must name the same series.
    BodyMeasure measure;
    std::vector<float> Config::*values;
    std::vector<Date> Config::*dates;
    std::vector<EnteredDay> Config::*days;
    Range range;
};

// Within a row the keys, the measure and the three members have to agree. A mixed-up row would
// still compile, and would save one series' calendar dates under the key of another.
constexpr std::array kBodySeries{
    BodySeries{"chests", "chestsDates", "chestsDays", BodyMeasure::Chest, &Config::chests,
               &Config::chestsDates, &Config::chestsDays, kBodyLength},
    BodySeries{"waists", "waistsDates", "waistsDays", BodyMeasure::Waist, &Config::waists,
               &Config::waistsDates, &Config::waistsDays, kBodyLength},
    BodySeries{"hips", "hipsDates", "hipsDays", BodyMeasure::Hips, &Config::hips, &Config::hipsDates,
               &Config::hipsDays, kBodyLength},
    BodySeries{"weights", "weightsDates", "weightsDays", BodyMeasure::Weight, &Config::weights,
               &Config::weightsDates, &Config::weightsDays, kBodyWeight},
};

// Kept over a reset of all settings. A date field without a value in the file means "now".
const std::array kKeptSettings{
    Setting{"stopWatchMetersPassed", &Config::stopWatchMetersPassed, 0, kNotNegative},
    Setting{"stopWatchCaloriesBurned", &Config::stopWatchCaloriesBurned, 0, kNotNegative},
    Setting{"stopWatchActiveTimeSpent", &Config::stopWatchActiveTimeSpent, 0, kNotNegative},
    Setting{"currentCalories", &Config::currentCalories, 0, kNotNegative},
    Setting{"currentSpeed", &Config::currentSpeed, 0, kNotNegative},
    Setting{"currentSteps", &Config::currentSteps, 0, kNotNegative},
    Setting{"currentHeartrate", &Config::currentHeartrate, 0, kNotNegative},
    Setting{"isRateMeShown", &Config::isRateMeShown},
    Setting{"hoursCovered", &Config::hoursCovered, 0, kNotNegative},
    Setting{"isRateMeOnStartShown", &Config::isRateMeOnStartShown},
    Setting{"runs", &Config::runs, 0, kCount},
    Setting{"isFirstTimeTipsShown", &Config::isFirstTimeTipsShown},
    Setting{"lastRun", &Config::lastRun},
    Setting{"doUseNewTheme", &Config::doUseNewTheme},
    Setting{"isMen", &Config::isMen, 1},
    Setting{"numberOfTimesUpgradeShown", &Config::numberOfTimesUpgradeShown},
};

// Reads isMen, which belongs to the kept settings. These are read before kSettings on a load and
// left as they are on a reset, so the answer fits the current user in both cases.
double idealChestDefault(const Config& config) {
    return config.isMen ? 1.0 : 0.9;
}
double idealWaistDefault(const Config& config) {
    return config.isMen ? 0.8 : 0.6;
}
// In hours, like the range of its row: two hours with low-power GPS, half an hour without it.
double gpsIdleTimeoutDefault(const Config& config) {
    return config.doesSupportLowPowerGPS() ? 2.0 : 0.5;
}
double gpsOverrideAccelDefault(const Config& config) {
    return config.doesSupportAccurateGPS() ? 1.0 : 0.0;
}

// In reading order: the sex is known before the sex-dependent sizes.
const std::array kSettings{
    Setting{"avg_thresh", &Config::avg_thresh, 0.3, kThreshold},
    Setting{"avg_threshJog", &Config::avg_threshJog, 0.9, kThreshold},
    Setting{"avg_threshRun", &Config::avg_threshRun, 1.4, kThreshold},
    Setting{"walkStride", &Config::walkStride, 0.714, kStride},
    Setting{"jogStride", &Config::jogStride, 1.071, kStride},
    Setting{"runStride", &Config::runStride, 1.428, kStride},
    Setting{"strideCalcMode", &Config::strideCalcMode, 0},
    Setting{"playStrideSound", &Config::playStrideSound, 0},
    Setting{"blankScreen", &Config::blankScreen, 1},
    Setting{"idealWeightMode", &Config::idealWeightMode, 3},
    Setting{"idealChestMode", &Config::idealChestMode, 0},
    Setting{"idealWaistMode", &Config::idealWaistMode, 0},
    Setting{"idealHipsMode", &Config::idealHipsMode, 0},
    Setting{"idealWeight", &Config::idealWeight, 0, kIdealWeight},
    Setting{"idealChest", &Config::idealChest, 0, kIdealLength, idealChestDefault},
    Setting{"idealWaist", &Config::idealWaist, 0, kIdealLength, idealWaistDefault},
    Setting{"idealHips", &Config::idealHips, 0.9, kIdealLength},
    Setting{"age", &Config::age, 0, kAge},
    Setting{"goalMode", &Config::goalMode, 1},
    Setting{"goalMetersToPass", &Config::goalMetersToPass, 5000, kNotNegative},
    Setting{"goalCaloriesToBurn", &Config::goalCaloriesToBurn, 500, kNotNegative},
    Setting{"goalMinutesToAct", &Config::goalMinutesToAct, 120, kNotNegative},
    Setting{"useAutoLock", &Config::useAutoLock, 1},
    Setting{"autoLockTime", &Config::autoLockTime, 1, kLockMinutes},
    Setting{"isPaused", &Config::isPaused, 0},
    Setting{"stopWatchMode", &Config::stopWatchMode, 0},
    Setting{"stopWatchMetersRequired", &Config::stopWatchMetersRequired, 5000, kNotNegative},
    Setting{"stopWatchCaloriesRequired", &Config::stopWatchCaloriesRequired, 500, kNotNegative},
    Setting{"stopWatchActiveTimeRequired", &Config::stopWatchActiveTimeRequired, 120, kNotNegative},
    Setting{"stopWatchState", &Config::stopWatchState, 0, kThreeStates},
    Setting{"metricMode", &Config::metricMode, 0, kThreeStates},
    Setting{"showPace", &Config::showPace, 0},
    Setting{"bigDisplayMode", &Config::bigDisplayMode, 0},
    Setting{"doPauseBeforeStart", &Config::doPauseBeforeStart, 1},
    Setting{"pauseOnUnlock", &Config::pauseOnUnlock, 0},
    Setting{"startOnLock", &Config::startOnLock, 1},
    Setting{"height", &Config::height, 0, kHeight},
    Setting{"showBMI", &Config::showBMI, 1},
    Setting{"doPlayClicks", &Config::doPlayClicks, 1},
    Setting{"doPlayLock", &Config::doPlayLock, 1},
    Setting{"doPlayStart", &Config::doPlayStart, 0},
    Setting{"doPlayCountdown", &Config::doPlayCountdown, 1},
    Setting{"lockDetectorTimeout", &Config::lockDetectorTimeout, 2, kMinutes},
    Setting{"useiPodPlaylist", &Config::useiPodPlaylist, 0},
    Setting{"customPlaybackState", &Config::customPlaybackState, 0},
    Setting{"customShuffleMode", &Config::customShuffleMode, 0},
    Setting{"customRepeatMode", &Config::customRepeatMode, 0},
    Setting{"customNowPlaying", &Config::customNowPlaying, 0},
    Setting{"customCurrentPlaybackTime", &Config::customCurrentPlaybackTime, 0, kNotNegative},
    Setting{"mainGraphMode", &Config::mainGraphMode, 1},
    Setting{"idleTimeout", &Config::idleTimeout, 2.0, kIdleHours},
    Setting{"gpsIdleTimeout", &Config::gpsIdleTimeout, 0, kIdleHours, gpsIdleTimeoutDefault},
    Setting{"pacerSpeed", &Config::pacerSpeed, 5.0, kSpeed},
    Setting{"pacerMode", &Config::pacerMode, 0, kPacerModes},
    Setting{"pacerTurnOffOnStanding", &Config::pacerTurnOffOnStanding, 1},
    Setting{"pacerOnlyIfDiffersFor", &Config::pacerOnlyIfDiffersFor, 1},
    Setting{"pacerDifference", &Config::pacerDifference, 1.0, kSpeedDifference},
    Setting{"pacerRateDifference", &Config::pacerRateDifference, 20, kStepRateDifference},
    Setting{"pacerRate", &Config::pacerRate, 100, kStepRate},
    Setting{"doUseGPS", &Config::doUseGPS, 1},
    Setting{"gpsOverrideAccel", &Config::gpsOverrideAccel, 0, kAnyNumber, gpsOverrideAccelDefault},
    Setting{"mapMode", &Config::mapMode, 0, kThreeStates},
    Setting{"lastGPSDistances", &Config::lastGPSDistances, 0, kNotNegative},
    Setting{"gpsAltitudeToSubstruct", &Config::gpsAltitudeToSubstruct, 0, kAltitude},
    Setting{"gpsBestForNavigation", &Config::gpsBestForNavigation, 0},
    Setting{"doShowAltitude", &Config::doShowAltitude, 0},
    Setting{"notifyOnGPSLost", &Config::notifyOnGPSLost, 1},
    Setting{"notifyOnBadGPS", &Config::notifyOnBadGPS, 1},
    Setting{"playPulseMeterSound", &Config::playPulseMeterSound, 1},
    Setting{"notifyOnQuit", &Config::notifyOnQuit, 1},
    Setting{"doUseHeartSensorMonitor", &Config::doUseHeartSensorMonitor, 0},
    Setting{"showHeartrate", &Config::showHeartrate, 0},
    Setting{"isHeartSensorHeartrateMonitorAgreementAccepted",
            &Config::isHeartSensorHeartrateMonitorAgreementAccepted, 0},
};

// Written for tools and older versions; a load never takes them back.
constexpr float kStepThreshold = 0.3f;

// Null means the key is absent, which callers treat quietly, unlike a value of the wrong type,
// which is logged. The pointer leads into the dictionary and is good only while that entry stays
// in place.
const Value* lookup(const Dictionary& settings, std::string_view key) {
    auto it = settings.find(key);
    return it == settings.end() ? nullptr : &it->second;
}

// The message names the type that was found and not the value itself.
void logWrongType(std::string_view key, const Value& value, std::string_view wanted) {
    platform::warn("Settings: \"" + std::string(key) + "\" holds " +
                   std::string(Value::typeName(value.type())) + " where " + std::string(wanted) +
                   " belongs; using the default");
}

// Numbers and booleans convert into each other, as the platform's number accessors do; anything
// else is not a number and leaves the default in place.
std::optional<double> numberOf(std::string_view key, const Value& value) {
    // Only the type is settled here. The range is left to the caller, because a bool field takes
    // any number while the others do not.
    if (value.isNumber() || value.isBoolean())
        return value.numberValue();
    logWrongType(key, value, "a number");
    return std::nullopt;
}

// The range a field of type T can hold, narrowed by the setting's own.
template <typename T> Range rangeFor(Range range) {
    // A bool is integral as well and gets 0 to 1 here, but applyStored returns for a bool before
    // it looks at the range, so a stored 5 still reads as true.
    if constexpr (std::is_integral_v<T>) {
        // Casting a double that the integer type cannot hold is undefined, so the limits must be
        // inside the type before any cast. The limits of the 32-bit types are exact in a double.
        // For a uint32_t, kNotNegative stays 0 to 1e9, as 1e9 is below 4294967295.
        range.lowest = std::max(range.lowest, static_cast<double>(std::numeric_limits<T>::lowest()));
        range.highest = std::min(range.highest, static_cast<double>(std::numeric_limits<T>::max()));
    } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, std::vector<float>>) {
        // The same precaution for the narrowing to float. The finite ends also keep out an
        // infinity, which would otherwise pass a range that has no end.
        range.lowest = std::max(range.lowest, -static_cast<double>(std::numeric_limits<float>::max()));
        range.highest = std::min(range.highest, static_cast<double>(std::numeric_limits<float>::max()));
    }
    // For double and Date nothing is narrowed and the setting's own range comes back.
    return range;
}

// NaN fails both comparisons, so it is never in range.
bool inRange(double number, Range range) {
    // Both ends belong to the range: a latitude of 90 passes and 90.1 does not.
    return number >= range.lowest && number <= range.highest;
}

// The range shown is the one after narrowing to the field's type, so it can be tighter than the
// one in the table.
void logOutOfRange(std::string_view key, double number, Range range) {
    platform::warn("Settings: \"" + std::string(key) + "\" holds " + platform::format("%g", number) +
                   ", outside " + platform::format("%g", range.lowest) + " to " +
                   platform::format("%g", range.highest) + "; the file is damaged there, using the default");
}

// Bad elements are dropped one by one and the rest keep their order, so positions may shift. That
// suits a list that stands alone; lists paired by position go through readBodySeries instead.
std::vector<float> floatsOf(std::string_view key, const Array& array, Range range) {
    std::vector<float> numbers;
    numbers.reserve(array.size());
    size_t wrongType = 0;
    size_t outside = 0;
    for (const Value& element : array) {
        // Stricter than numberOf: a boolean inside a list is dropped, although a boolean for a
        // single number is taken as 0 or 1.
        if (!element.isNumber())
            ++wrongType;
        else if (!inRange(element.numberValue(), range))
            ++outside;
        else
            numbers.push_back(static_cast<float>(element.numberValue()));
    }
    // Counted and reported once per list, so a badly damaged list gives one line in the log and
    // not one for each element.
    if (wrongType)
        platform::warn("Settings: dropped " + std::to_string(wrongType) + " entries of \"" +
                       std::string(key) + "\" that are not numbers");
    if (outside)
        platform::warn("Settings: dropped " + std::to_string(outside) + " entries of \"" + std::string(key) +
                       "\" outside " + platform::format("%g", range.lowest) + " to " +
                       platform::format("%g", range.highest));
    return numbers;
}

// A number outside the range is moved to its nearest end and not left out. The list keeps its
// length, and a body series keeps lining up with its dates.
Array arrayOf(const std::vector<float>& numbers, Range range) {
    Array array;
    array.reserve(numbers.size());
    for (float number : numbers)
        array.emplace_back(range.nearest(number));
    return array;
}

Array arrayOf(const std::vector<Date>& dates) {
    Array array;
    array.reserve(dates.size());
    for (Date date : dates)
        array.emplace_back(date);
    return array;
}

// Lists become empty and dates become the current moment, whatever the row says. Only numbers and
// booleans use the fallback worked out first.
void applyDefault(Config& config, const Setting& setting) {
    // A dependent default takes the place of the fixed one. It reads the object now, so the fields
    // it looks at must have been settled earlier in the reading order.
    const double fallback = setting.dependentFallback ? setting.dependentFallback(config) : setting.fallback;
    // The visitor is compiled once for each field type, and if constexpr drops the assignments
    // that would not compile for that type.
    std::visit(
        [&](auto member) {
            using T = Plain<decltype(config.*member)>;
            if constexpr (std::is_same_v<T, std::vector<float>>)
                (config.*member).clear();
            else if constexpr (std::is_same_v<T, Date>)
                config.*member = platform::now();
            else if constexpr (std::is_same_v<T, bool>)
                config.*member = fallback != 0.0;
            else
                config.*member = static_cast<T>(fallback);
        },
        setting.field);
}

// Sets the field from the stored value; false when the value cannot stand for the field.
bool applyStored(Config& config, const Setting& setting, const Value& value) {
    // On false the field has not been touched, and readSetting then puts the default in. Whatever
    // is wrong with the value has been logged by that time.
    return std::visit(
        [&](auto member) {
            using T = Plain<decltype(config.*member)>;
            // Narrowed to the field's type up front, so that each cast further down gets a number
            // the type can hold.
            const Range range = rangeFor<T>(setting.range);
            if constexpr (std::is_same_v<T, std::vector<float>>) {
                if (!value.isArray()) {
                    logWrongType(setting.key, value, "an array");
                    return false;
                }
                // An array always counts as a stored value, even when every element was dropped
                // and the field ends up empty.
                config.*member = floatsOf(setting.key, value.asArray(), range);
            } else if constexpr (std::is_same_v<T, Date>) {
                if (!value.isDate()) {
                    logWrongType(setting.key, value, "a date");
                    return false;
                }
                config.*member = value.asDate();
            } else {
                auto number = numberOf(setting.key, value);
                if (!number)
                    return false;
                // Decided before the range check: 0 is false and any other number is true, so a
                // bool row needs no range.
                if constexpr (std::is_same_v<T, bool>) {
                    config.*member = *number != 0.0;
                    return true;
                }
                // Has to come before the casts below, and tests the number as stored, fraction
                // included. An integer field with the range 0 to 2 refuses 2.5, which truncation
                // alone would have turned into a valid 2.
                if (!inRange(*number, range)) {
                    logOutOfRange(setting.key, *number, range);
                    return false;
                }
                // A fraction is cut towards zero, so 1.9 is read as 1.
                if constexpr (std::is_integral_v<T>)
                    config.*member = static_cast<T>(std::trunc(*number));
                else if constexpr (!std::is_same_v<T, bool>)
                    config.*member = static_cast<T>(*number);
            }
            return true;
        },
        setting.field);
}

// Every call leaves the field set, from the file or from its default. A null dictionary gives the
// defaults throughout, which is how a reset works.
void readSetting(Config& config, const Setting& setting, const Dictionary* settings) {
    const Value* value = settings ? lookup(*settings, setting.key) : nullptr;
    // A key that is absent goes to the default without a message; one that is present but unusable
    // has been logged by applyStored.
    if (!value || !applyStored(config, setting, *value))
        applyDefault(config, setting);
}

// The counterpart of applyStored: each field type is written as a type that applyStored accepts
// for it, so a save followed by a load does not end in the default because of the type.
Value storedValue(const Config& config, const Setting& setting) {
    return std::visit(
        [&](auto member) -> Value {
            using T = Plain<decltype(config.*member)>;
            // Only what the reader takes back is written: a value past its range goes in at the
            // nearest end.
            if constexpr (std::is_same_v<T, std::vector<float>>)
                return arrayOf(config.*member, setting.range);
            else if constexpr (std::is_same_v<T, float>)
                return Value(setting.range.nearest(static_cast<float>(config.*member)));
            else if constexpr (std::is_same_v<T, double>)
                return Value(std::clamp(static_cast<double>(config.*member), setting.range.lowest,
                                        setting.range.highest));
            else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
                // The clamp uses the range cut to the integer type, so the cast back cannot
                // overflow. With kThreeStates a field holding 7 is written as 2.
                const Range held = rangeFor<T>(setting.range);
                return Value(static_cast<T>(std::clamp(static_cast<double>(static_cast<T>(config.*member)),
                                                       held.lowest, held.highest)));
            } else
                return Value(static_cast<T>(config.*member));
        },
        setting.field);
}

// The stored calendar dates of a series, when they line up with its values and midnights.
const Array* keptDays(const BodySeries& series, const Dictionary* settings, size_t values, size_t dates) {
    // Files without this list are normal, so its absence is not logged.
    const Value* stored = settings ? lookup(*settings, series.daysKey) : nullptr;
    if (!stored)
        return nullptr;
    // All three lengths must match because entries are paired by position alone. With one date too
    // many or too few there is no telling which entry it belongs to, so the whole list is set
    // aside.
    if (stored->isArray() && stored->asArray().size() == values && values == dates)
        return &stored->asArray();
    platform::log("Settings: \"" + std::string(series.daysKey) + "\" does not line up with \"" +
                  std::string(series.valuesKey) + "\"; its dates are read from \"" +
                  std::string(series.datesKey) + "\"");
    // With null the caller passes no stored date to entryDay, and every day of the series becomes
    // a guess.
    return nullptr;
}

// writeSettings appends this to a guessed date and entryDay takes it off again. Both use this
// constant, and changing it would make the marked dates in existing files unreadable as dates.
constexpr std::string_view kGuessMark = "?";

// An entry's calendar date as stored, when it is one whose midnight, in some zone, is the stored
// instant; else what the instant tells, a guess.
EnteredDay entryDay(const Value* stored, Date midnight) {
    // Anything but a string, and text that is no date, falls through to the guess at the end.
    if (stored && stored->isString()) {
        std::string_view text = stored->asString();
        // Remembered before the mark is cut off, since the date parser gets the bare date and the
        // mark has to survive into the result.
        const bool guessed = text.ends_with(kGuessMark);
        if (guessed)
            text.remove_suffix(kGuessMark.size());
        if (auto day = CalendarDate::fromText(text)) {
            // How many seconds the date's midnight in UTC lies after the stored instant, which is
            // the zone's offset if the two belong together. Local midnight at UTC+2 comes two
            // hours before that of UTC and gives 7200; at UTC-5 the result is -18000.
            const double offset = double(platform::daysFromCivil(day->year, day->month, day->day)) * 86400.0 -
                                  midnight.timeIntervalSince1970();
            // Zones run from UTC-12 to UTC+14, so 15 hours lets all of them through. At UTC+2 the
            // date of the day before would give 2 - 24 = -22 hours and is refused. The zone in use
            // now is not asked, as the user may have travelled since.
            if (std::abs(offset) <= 15.0 * 3600.0)
                return {*day, guessed};
        }
    }
    // Marked as a guess, so the next save writes it with the mark and it is not taken for a date
    // the user is known to have entered on.
    return {Config::guessedEntryDate(midnight), true};
}

// A value list and its dates list belong together entry by entry. A pair with an entry of the
// wrong type is dropped whole, and a longer list is cut to the shorter one, so the two always
// line up and the body tracker can index one by the other.
void readBodySeries(Config& config, const BodySeries& series, const Dictionary* settings) {
    auto& values = config.*series.values;
    auto& dates = config.*series.dates;
    auto& days = config.*series.days;
    // Emptied before any of the returns below, so that a missing or broken pair leaves an empty
    // series and not the values from before.
    values.clear();
    dates.clear();
    days.clear();
    const Value* storedValues = settings ? lookup(*settings, series.valuesKey) : nullptr;
    const Value* storedDates = settings ? lookup(*settings, series.datesKey) : nullptr;
    // Neither list in the file simply means nothing was entered yet; only half a pair is worth a
    // warning.
    if (!storedValues && !storedDates)
        return;
    if (!storedValues || !storedValues->isArray() || !storedDates || !storedDates->isArray()) {
        platform::warn("Settings: \"" + std::string(series.valuesKey) + "\" and \"" +
                       std::string(series.datesKey) + "\" are not a pair of lists; the series starts empty");
        return;
    }
    const Array& valueList = storedValues->asArray();
    const Array& dateList = storedDates->asArray();
    // Takes the lengths of the lists as stored, before any entry is dropped, because the loop
    // below uses one index for all three.
    const Array* dayList = keptDays(series, settings, valueList.size(), dateList.size());
    const size_t count = std::min(valueList.size(), dateList.size());
    for (size_t i = 0; i < count; ++i) {
        // An entry that fails any of the tests is skipped in all three lists at once. This keeps
        // values, dates and days the same length, which updateSeries and bodyEntries check before
        // they trust the days.
        if (!valueList[i].isNumber() || !dateList[i].isDate() ||
            !inRange(valueList[i].numberValue(), series.range))
            continue;
        values.push_back(static_cast<float>(valueList[i].numberValue()));
        dates.push_back(dateList[i].asDate());
        // Reads the midnight back from the list, so it must follow the push of the date above.
        days.push_back(entryDay(dayList ? &(*dayList)[i] : nullptr, dates.back()));
    }
    // With 5 values, 4 dates and one bad entry among the first 4, the message says that 3 of 5
    // values and 4 dates were kept.
    if (values.size() != valueList.size() || dates.size() != dateList.size())
        platform::warn("Settings: repaired \"" + std::string(series.valuesKey) + "\": kept " +
                       std::to_string(values.size()) + " of " + std::to_string(valueList.size()) +
                       " values and " + std::to_string(dateList.size()) + " dates");
}

// Leaves the field alone when the key is absent or of the wrong type. A caller that wants such a
// field empty has to reset it beforehand, as readSettings does for the two e-mail fields.
template <typename T>
void readOptional(std::optional<T>& field, const Dictionary& settings, std::string_view key) {
    const Value* value = lookup(settings, key);
    if (!value)
        return;
    if constexpr (std::is_same_v<T, Date>) {
        if (value->isDate()) {
            field = value->asDate();
            return;
        }
        logWrongType(key, *value, "a date");
    } else {
        if (value->isString()) {
            field = value->asString();
            return;
        }
        logWrongType(key, *value, "a string");
    }
}

// An empty result is given as no list at all, the same state removeRemoteMessage leaves behind
// after the last entry is gone.
std::optional<std::vector<Config::RemoteMessage>> remoteMessagesOf(const Value& value) {
    if (!value.isArray()) {
        logWrongType("remoteMessages", value, "an array");
        return std::nullopt;
    }
    std::vector<Config::RemoteMessage> messages;
    for (const Value& entry : value.asArray()) {
        if (!entry.isArray())
            continue;
        Config::RemoteMessage message;
        // An element that is not text becomes an empty string and is not skipped, so the ones
        // after it keep their positions and the identifier stays in front.
        for (const Value& text : entry.asArray())
            message.push_back(text.isString() ? text.asString() : std::string());
        // An entry must at least carry its identifier to ever be removed again.
        if (!message.empty())
            messages.push_back(std::move(message));
    }
    if (messages.empty())
        return std::nullopt;
    return messages;
}

// Unlike readSetting this has no default: an absent or unusable value leaves the field as it was.
void readPresentNumber(double& field, const Dictionary& settings, std::string_view key, Range range) {
    const Value* value = lookup(settings, key);
    if (!value)
        return;
    auto number = numberOf(key, *value);
    if (!number)
        return;
    if (!inRange(*number, range)) {
        logOutOfRange(key, *number, range);
        return;
    }
    field = *number;
}

} // namespace

// With load set, everything is read from the file. Without it the body series and the kept
// settings are left untouched and only the rest is set again. The order matters: the kept settings
// include isMen, which later defaults depend on.
void Config::readSettings(const Dictionary* settings, bool load) {
    if (load) {
        for (const auto& series : kBodySeries)
            readBodySeries(*this, series, settings);
        for (const auto& setting : kKeptSettings)
            readSetting(*this, setting, settings);
    }
    // Set on both paths and not looked up in the file, so writeSettings has the same constants to
    // write whatever the file held.
    step_thresh = kStepThreshold;
    step_threshJog = kStepThreshold;
    step_threshRun = kStepThreshold;
    for (const auto& setting : kSettings)
        readSetting(*this, setting, settings);

    // None of these has a default. Without a dictionary they keep their values, so a reset does
    // not lose pending messages, check dates or the last position.
    if (settings) {
        readOptional(prevAdsCheckDate, *settings, "prevAdsCheckDate");
        readOptional(prevAdMessagesCheckDate, *settings, "prevAdMessagesCheckDate");
        // When the key is present its value replaces the list in memory, even if nothing in it was
        // usable and the list ends up unset.
        if (const Value* messages = lookup(*settings, "remoteMessages"))
            remoteMessages = remoteMessagesOf(*messages);
        if (const Value* crashed = lookup(*settings, "didPrevAdMessagesCheckCrashed")) {
            if (auto number = numberOf("didPrevAdMessagesCheckCrashed", *crashed))
                didPrevAdMessagesCheckCrashed = *number != 0.0;
        }
        readOptional(nextTimeToShowMigrateSummit, *settings, "nextTimeToShowMigrateSummit");
        readPresentNumber(recentGPSAccuracy, *settings, "recentGPSAccuracy", kAccuracy);
        readPresentNumber(recentGPSLatitude, *settings, "recentGPSLatitude", kLatitude);
        readPresentNumber(recentGPSLongitude, *settings, "recentGPSLongitude", kLongitude);
    }

    // Cleared first, in contrast to the group above: a file without these keys, or a reset, means
    // there is no address.
    shareEmail.reset();
    exportEmail.reset();
    if (settings) {
        readOptional(shareEmail, *settings, "shareEmail");
        readOptional(exportEmail, *settings, "exportEmail");
    }
}

// Adds to the dictionary it is given and removes nothing. An unset optional is merely not written,
// so a key already there from before would stay. The range limits are applied to the written
// copies; the object itself is not changed.
void Config::writeSettings(Dictionary& settings) const {
    // Serves both dates and strings, as the type of the field picks the Value constructor.
    auto putOptional = [&settings](std::string_view key, const auto& field) {
        if (field)
            settings.insert_or_assign(std::string(key), Value(*field));
    };
    putOptional("shareEmail", shareEmail);
    putOptional("exportEmail", exportEmail);
    putOptional("prevAdsCheckDate", prevAdsCheckDate);
    putOptional("prevAdMessagesCheckDate", prevAdMessagesCheckDate);
    // No list means no key, and readSettings then leaves the field as it is.
    if (remoteMessages) {
        Array messages;
        for (const auto& message : *remoteMessages) {
            // Each string turns into a Value through the iterator constructor, in the same order,
            // with the identifier first.
            Array texts(message.begin(), message.end());
            messages.emplace_back(std::move(texts));
        }
        settings.insert_or_assign("remoteMessages", Value(std::move(messages)));
    }
    putOptional("nextTimeToShowMigrateSummit", nextTimeToShowMigrateSummit);
    // Only the expiry: the token itself is a secret and lives in the keychain.
    putOptional("facebookAccessTokenExpiration", facebookAccessTokenExpiration);

    for (const auto& series : kBodySeries) {
        settings.insert_or_assign(std::string(series.valuesKey),
                                  Value(arrayOf(this->*series.values, series.range)));
        settings.insert_or_assign(std::string(series.datesKey), Value(arrayOf(this->*series.dates)));
        Array days;
        // Taken from bodyEntries and not from the days list itself. When that list does not line
        // up with the others, bodyEntries works the dates out from the midnights and flags them as
        // guesses, so what is written has one day for each pair of value and date.
        for (const BodyEntry& entry : bodyEntries(series.measure))
            days.emplace_back(entry.date.text() + (entry.guessed ? std::string(kGuessMark) : ""));
        settings.insert_or_assign(std::string(series.daysKey), Value(std::move(days)));
    }
    // Reader and writer go through the same tables, so a new row is enough to have a setting both
    // saved and loaded.
    for (const auto& setting : kKeptSettings)
        settings.insert_or_assign(std::string(setting.key), storedValue(*this, setting));
    for (const auto& setting : kSettings)
        settings.insert_or_assign(std::string(setting.key), storedValue(*this, setting));
    settings.insert_or_assign("step_thresh", Value(step_thresh));
    settings.insert_or_assign("step_threshJog", Value(step_threshJog));
    settings.insert_or_assign("step_threshRun", Value(step_threshRun));
    // This and the next field have no row in the tables and are written by hand. readSettings
    // takes back only the second.
    settings.insert_or_assign("isScreenLocked", Value(isScreenLocked));
    settings.insert_or_assign("didPrevAdMessagesCheckCrashed", Value(didPrevAdMessagesCheckCrashed));
    // The last fix as a track gave it may lie outside what the reader takes: it goes in at the
    // nearest end, and a value that is no number stays out.
    auto putRanged = [&settings](std::string_view key, double value, Range range) {
        // The test is needed because a clamp does not catch NaN: its comparisons are all false and
        // it would come through unchanged. An infinity does clamp, to the end on its side.
        if (!std::isnan(value))
            settings.insert_or_assign(std::string(key),
                                      Value(std::clamp(value, range.lowest, range.highest)));
    };
    // The lower end is the -1 that stands for unknown, so an accuracy of -5 is written as -1 and
    // one that is not known stays so.
    putRanged("recentGPSAccuracy", recentGPSAccuracy, kAccuracy);
    putRanged("recentGPSLatitude", recentGPSLatitude, kLatitude);
    // Clamped and not wrapped around: 181 is written as 180, not as -179.
    putRanged("recentGPSLongitude", recentGPSLongitude, kLongitude);
}
