// The lap's keyed-archive form.

#include "model/LapCoding.h"

#include "model/Lap.h"
#include "model/NumericCasts.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

using platform::Array;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::Value;

namespace {

// What a lap's totals can come to. A figure outside is damage (an edited or broken file, never
// something this program writes): it is logged and read as 0, and the rest of the day is kept.
// Taken as it stands, one damaged figure would throw the day's totals and every period report
// over it off by years (a plainly wrong figure).
struct FigureRange {
    double lowest;
    double highest;
};
// A lap that a clock set back keeps open still spans less than a year of counting.
constexpr double kLapYear = 366 * 86400.0;
constexpr FigureRange kLapSeconds{0.0, kLapYear};
constexpr FigureRange kLapSteps{0.0, 10.0 * kLapYear}; // ten steps a second, all that time
constexpr FigureRange kLapMetres{0.0, 1e9};            // 30 m/s, all that time
constexpr FigureRange kLapCalories{0.0, 1e8};

// Whole seconds; negative times give 0, and a time is never stored beyond what a lap can hold.
int32_t storedSeconds(double seconds) {
    return static_cast<int32_t>(
        std::min<uint32_t>(truncateToUInt32(seconds), static_cast<uint32_t>(kLapSeconds.highest)));
}

int32_t storedSteps(uint32_t steps) {
    return static_cast<int32_t>(std::min<uint32_t>(steps, static_cast<uint32_t>(kLapSteps.highest)));
}

// Within its range; NaN gives 0.
float storedFigure(float figure, FigureRange range) {
    return figure >= range.lowest ? std::min<float>(figure, float(range.highest)) : float(range.lowest);
}

// One entry a minute: a series longer than a lap can span is damage.
constexpr size_t kLapMinutes = static_cast<size_t>(kLapYear / 60.0);
static_assert(kLapMinutes <= platform::kLongestArchivedArray, "a lap's series must read back whole");

// Only what the reader takes back is written: each minute within the series' range (NaN gives 0),
// and no more minutes than a lap spans. `next`, when there is one, is written after the numbers.
template <typename T>
Array arrayOf(const std::vector<T>& numbers, FigureRange range, std::optional<T> next = std::nullopt) {
    auto stored = [range](T number) {
        if constexpr (std::is_same_v<T, float>)
            return Value(storedFigure(number, range));
        else
            return Value(std::min<uint64_t>(number, static_cast<uint64_t>(range.highest)));
    };
    Array array;
    const size_t count = std::min(numbers.size() + (next ? 1 : 0), kLapMinutes);
    array.reserve(count);
    for (size_t i = 0; i < count; ++i)
        array.emplace_back(stored(i < numbers.size() ? numbers[i] : *next));
    return array;
}

// One figure of the minute in progress, when a save writes one.
template <typename T, typename F>
std::optional<T> nextSample(const std::optional<Lap::MinuteFigures>& minute, F figure) {
    return minute ? std::optional<T>(figure(*minute)) : std::nullopt;
}

// Scalars are read through their plain value so that one of the wrong type falls back to its
// default instead of failing the whole day.
std::optional<Value> numberAt(KeyedUnarchiver& coder, std::string_view key) {
    if (!coder.containsKey(key))
        return std::nullopt;
    Value value = coder.decodeValue(key);
    if (value.isNumber() || value.isBoolean())
        return value;
    platform::warn("Lap: ignored \"" + std::string(key) + "\", which holds " +
                   std::string(Value::typeName(value.type())) + " instead of a number");
    return std::nullopt;
}

// A stored figure its field cannot hold (beyond the field's range, infinite or NaN) is damage, of
// whatever size or sign: it reads as missing, as a figure of the wrong type does.
bool holds(const Value& value, double low, double high) {
    // Integers compare exactly: every bound is a double, and so is every integer near one.
    const double number = value.isInteger() ? static_cast<double>(value.asInteger()) : value.numberValue();
    return number >= low && number <= high;
}

std::optional<Value> figureAt(KeyedUnarchiver& coder, std::string_view key, double low, double high) {
    auto value = numberAt(coder, key);
    if (!value || holds(*value, low, high))
        return value;
    platform::warn("Lap: ignored \"" + std::string(key) + "\", whose " + value->description() +
                   " is out of its range");
    return std::nullopt;
}

constexpr double kInt32Min = std::numeric_limits<int32_t>::min();
constexpr double kInt32Max = std::numeric_limits<int32_t>::max();
constexpr double kUInt32Max = std::numeric_limits<uint32_t>::max();

int32_t int32At(KeyedUnarchiver& coder, std::string_view key) {
    auto value = figureAt(coder, key, kInt32Min, kInt32Max);
    return value ? static_cast<int32_t>(value->integerValue()) : 0;
}

using LapField = std::variant<double Lap::*, float Lap::*, uint32_t Lap::*>;
struct LapFigure {
    std::string_view key;
    LapField field;
    FigureRange range;
};
const LapFigure kLapFigures[] = {
    {"timeStand", &Lap::timeStand, kLapSeconds},
    {"timeWalk", &Lap::timeWalk, kLapSeconds},
    {"timeJog", &Lap::timeJog, kLapSeconds},
    {"timeRun", &Lap::timeRun, kLapSeconds},
    {"distanceWalk", &Lap::distanceWalk, kLapMetres},
    {"distanceJog", &Lap::distanceJog, kLapMetres},
    {"distanceRun", &Lap::distanceRun, kLapMetres},
    {"caloriesStand", &Lap::caloriesStand, kLapCalories},
    {"caloriesWalk", &Lap::caloriesWalk, kLapCalories},
    {"caloriesJog", &Lap::caloriesJog, kLapCalories},
    {"caloriesRun", &Lap::caloriesRun, kLapCalories},
    {"stepsWalk", &Lap::stepsWalk, kLapSteps},
    {"stepsJog", &Lap::stepsJog, kLapSteps},
    {"stepsRun", &Lap::stepsRun, kLapSteps},
};

thread_local const std::string* t_lapFile = nullptr;

// Damage is logged with the file being read and the range that was expected; the figure reads as 0.
void logDamage(const std::string& what, FigureRange range) {
    platform::warn("Day files: " + (t_lapFile ? *t_lapFile + ": " : std::string()) + what + " " +
                   platform::format("%g", range.lowest) + " to " + platform::format("%g", range.highest) +
                   "; the file is damaged there, using 0");
}

void readLapFigure(KeyedUnarchiver& coder, Lap& lap, const LapFigure& figure) {
    auto value = numberAt(coder, figure.key);
    double number = 0.0;
    if (value && !holds(*value, figure.range.lowest, figure.range.highest)) {
        logDamage("\"" + std::string(figure.key) + "\" holds " + value->description() + ", outside",
                  figure.range);
    } else if (value) {
        number = value->numberValue();
    }
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(lap.*member)>;
            // Counts and times (whole seconds) drop a fraction another writer may have stored.
            lap.*member =
                std::is_same_v<T, float> ? static_cast<T>(number) : static_cast<T>(std::trunc(number));
        },
        figure.field);
}

// What one minute of a series holds: far beyond anything a body, or a vehicle carrying the phone,
// gives in a minute (a million steps, km/h, Cal, metres of altitude or beats a minute), and short
// of what damage leaves behind, such as 3e38 or 4294967291 (a -5 read as unsigned).
constexpr FigureRange kMinuteFigure{0.0, 1e6};
// The accuracies are stored but never shown: any figure their list's type holds.
constexpr FigureRange kAnyAccuracy{0.0, kUInt32Max};

// A series of boxed numbers, one a minute. An entry that is not a number in the series' range is
// damage: it reads as 0, so every later minute keeps its place.
template <typename T>
std::vector<T> numbersAt(KeyedUnarchiver& coder, std::string_view key, FigureRange range) {
    std::vector<T> numbers;
    if (!coder.containsKey(key))
        return numbers;
    const Value value = coder.decodeValue(key);
    if (!value.isArray()) {
        if (!value.isNull())
            platform::warn("Lap: ignored \"" + std::string(key) + "\", which holds " +
                           std::string(Value::typeName(value.type())) + " instead of a list");
        return numbers;
    }
    const Array& array = value.asArray();
    if (array.size() > kLapMinutes) {
        platform::warn("Day files: " + (t_lapFile ? *t_lapFile + ": " : std::string()) + "\"" +
                       std::string(key) + "\" holds " + std::to_string(array.size()) +
                       " minutes, more than a lap spans; the file is damaged there, using none");
        return numbers;
    }
    numbers.reserve(array.size());
    size_t damaged = 0;
    for (const Value& element : array) {
        if (!element.isNumber() || !holds(element, range.lowest, range.highest)) {
            ++damaged;
            numbers.push_back(0);
        } else if constexpr (std::is_same_v<T, float>) {
            numbers.push_back(static_cast<float>(element.numberValue()));
        } else {
            numbers.push_back(truncateToUInt32(element.numberValue()));
        }
    }
    if (damaged != 0)
        logDamage(std::to_string(damaged) + " of the " + std::to_string(array.size()) + " entries of \"" +
                      std::string(key) + "\" are not numbers from",
                  range);
    return numbers;
}

std::optional<platform::Date> dateAt(KeyedUnarchiver& coder, std::string_view key) {
    if (!coder.containsKey(key))
        return std::nullopt;
    const Value value = coder.decodeValue(key);
    if (value.isDate())
        return value.asDate();
    return std::nullopt;
}

} // namespace

LapFileScope::LapFileScope(const std::string& path) : m_outer(t_lapFile) {
    t_lapFile = &path;
}
LapFileScope::~LapFileScope() {
    t_lapFile = m_outer;
}

Lap::Lap(KeyedUnarchiver& coder) : Lap() {
    for (const LapFigure& figure : kLapFigures)
        readLapFigure(coder, *this, figure);
    calories = numbersAt<float>(coder, "calories", kMinuteFigure);
    // Speeds written under the old key were wrong; only the fixed series is read.
    speeds = numbersAt<float>(coder, "speeds-fixed", kMinuteFigure);
    steps = numbersAt<uint32_t>(coder, "steps", kMinuteFigure);
    if (coder.containsKey("locations")) {
        for (const auto& location : coder.decodeObjects<platform::Location>("locations"))
            locations.push_back(*location);
    }
    altitudes = numbersAt<uint32_t>(coder, "altitudes", kMinuteFigure);
    hAccuracies = numbersAt<uint32_t>(coder, "hAccuracies", kAnyAccuracy);
    vAccuracies = numbersAt<uint32_t>(coder, "vAccuracies", kAnyAccuracy);
    heartrates = numbersAt<uint32_t>(coder, "heartrates", kMinuteFigure);
    if (auto date = dateAt(coder, "start"))
        start = *date;
    if (auto date = dateAt(coder, "stop"))
        stop = *date;
    // Earlier versions kept a single heart rate per lap.
    if (auto legacy = figureAt(coder, "heartRate", kMinuteFigure.lowest, kMinuteFigure.highest);
        legacy && legacy->integerValue() >= 1)
        heartrates.push_back(static_cast<uint32_t>(legacy->integerValue()));
    if (coder.containsKey("notes")) {
        const Value value = coder.decodeValue("notes");
        if (value.isString())
            notes = value.asString();
    }
    feelingType = int32At(coder, "feelingType");
    weatherType = int32At(coder, "weatherType");
    terrainType = int32At(coder, "terrainType");
}

void Lap::encodeWithCoder(KeyedArchiver& coder) const {
    if (!start)
        start = platform::now();
    if (!stop)
        stop = platform::now();
    encodeWithCoder(coder, Growing{stepsWalk, distanceWalk, caloriesWalk, *start, *stop, std::nullopt});
}

void Lap::encodeWithCoder(KeyedArchiver& coder, const Growing& growing) const {
    coder.encodeInt32("timeStand", storedSeconds(timeStand));
    coder.encodeInt32("timeWalk", storedSeconds(timeWalk));
    coder.encodeInt32("timeJog", storedSeconds(timeJog));
    coder.encodeInt32("timeRun", storedSeconds(timeRun));
    coder.encodeFloat("distanceWalk", storedFigure(growing.distanceWalk, kLapMetres));
    coder.encodeFloat("distanceJog", storedFigure(distanceJog, kLapMetres));
    coder.encodeFloat("distanceRun", storedFigure(distanceRun, kLapMetres));
    coder.encodeFloat("caloriesStand", storedFigure(caloriesStand, kLapCalories));
    coder.encodeFloat("caloriesWalk", storedFigure(growing.caloriesWalk, kLapCalories));
    coder.encodeFloat("caloriesJog", storedFigure(caloriesJog, kLapCalories));
    coder.encodeFloat("caloriesRun", storedFigure(caloriesRun, kLapCalories));
    coder.encodeInt32("stepsWalk", storedSteps(growing.stepsWalk));
    coder.encodeInt32("stepsJog", storedSteps(stepsJog));
    coder.encodeInt32("stepsRun", storedSteps(stepsRun));
    // The minute in progress, as addMinute() would append it.
    const auto& minute = growing.minute;
    const auto whole = [](float value) { return truncateToUInt32(value); };
    coder.encodeValue("calories", arrayOf(calories, kMinuteFigure,
                                          nextSample<float>(minute, [](auto& m) { return m.calories; })));
    coder.encodeValue("speeds-fixed", arrayOf(speeds, kMinuteFigure,
                                              nextSample<float>(minute, [](auto& m) { return m.speed; })));
    coder.encodeValue("steps", arrayOf(steps, kMinuteFigure, nextSample<uint32_t>(minute, [&](auto& m) {
                                           return whole(m.steps);
                                       })));
    std::vector<const platform::Coding*> track;
    track.reserve(locations.size());
    for (const auto& location : locations)
        track.push_back(&location);
    coder.encodeObjects("locations", track);
    coder.encodeValue("altitudes",
                      arrayOf(altitudes, kMinuteFigure,
                              nextSample<uint32_t>(minute, [&](auto& m) { return whole(m.altitude); })));
    coder.encodeValue("hAccuracies",
                      arrayOf(hAccuracies, kAnyAccuracy,
                              nextSample<uint32_t>(minute, [&](auto& m) { return whole(m.hAccuracy); })));
    coder.encodeValue("vAccuracies",
                      arrayOf(vAccuracies, kAnyAccuracy,
                              nextSample<uint32_t>(minute, [&](auto& m) { return whole(m.vAccuracy); })));
    const bool takesRate = minute && takesHeartrate(calories.size() + 1);
    coder.encodeValue("heartrates",
                      arrayOf(heartrates, kMinuteFigure,
                              takesRate ? std::optional<uint32_t>(minute->heartrate) : std::nullopt));
    coder.encodeValue("start", Value(growing.start));
    coder.encodeValue("stop", Value(growing.stop));
    coder.encodeValue("notes", notes ? Value(*notes) : Value());
    coder.encodeInt32("feelingType", feelingType);
    coder.encodeInt32("weatherType", weatherType);
    coder.encodeInt32("terrainType", terrainType);
}
