// The lap's keyed-archive form.

#include "model/Lap.h"
#include "model/NumericCasts.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <limits>

using platform::Array;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::Value;

namespace {

// Whole seconds; negative times give 0, and the signed field's range is never overflowed into
// a negative time on reading back.
int32_t storedSeconds(double seconds) {
    return static_cast<int32_t>(
        std::min<uint32_t>(truncateToUInt32(seconds), std::numeric_limits<int32_t>::max()));
}

template <typename T> Array arrayOf(const std::vector<T>& numbers) {
    Array array;
    array.reserve(numbers.size());
    for (T number : numbers)
        array.emplace_back(number);
    return array;
}

// Scalars are read through their plain value so that one of the wrong type falls back to its
// default instead of failing the whole day.
std::optional<Value> numberAt(KeyedUnarchiver& coder, std::string_view key) {
    if (!coder.containsKey(key))
        return std::nullopt;
    Value value = coder.decodeValue(key);
    if (value.isNumber() || value.isBoolean())
        return value;
    platform::log("Lap: ignored \"" + std::string(key) + "\", which holds " +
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
    platform::log("Lap: ignored \"" + std::string(key) + "\", whose " + value->description() +
                  " is out of its range");
    return std::nullopt;
}

constexpr double kInt32Min = std::numeric_limits<int32_t>::min();
constexpr double kInt32Max = std::numeric_limits<int32_t>::max();
constexpr double kUInt32Max = std::numeric_limits<uint32_t>::max();
constexpr double kFloatMax = std::numeric_limits<float>::max();

int32_t int32At(KeyedUnarchiver& coder, std::string_view key) {
    auto value = figureAt(coder, key, kInt32Min, kInt32Max);
    return value ? static_cast<int32_t>(value->integerValue()) : 0;
}

// The stored signed 32-bit pattern taken as unsigned, as the counts were written; unsigned values
// as another writer may store them are read too.
uint32_t uint32At(KeyedUnarchiver& coder, std::string_view key) {
    auto value = figureAt(coder, key, kInt32Min, kUInt32Max);
    return value ? static_cast<uint32_t>(value->integerValue()) : 0;
}

float floatAt(KeyedUnarchiver& coder, std::string_view key) {
    auto value = figureAt(coder, key, -kFloatMax, kFloatMax);
    return value ? static_cast<float>(value->numberValue()) : 0.0f;
}

// A list of boxed numbers. Entries that are not numbers, or that the list's type cannot hold, are
// dropped; the rest keep their order.
template <typename T> std::vector<T> numbersAt(KeyedUnarchiver& coder, std::string_view key) {
    std::vector<T> numbers;
    if (!coder.containsKey(key))
        return numbers;
    const Value value = coder.decodeValue(key);
    if (!value.isArray()) {
        if (!value.isNull())
            platform::log("Lap: ignored \"" + std::string(key) + "\", which holds " +
                          std::string(Value::typeName(value.type())) + " instead of a list");
        return numbers;
    }
    constexpr bool isFloat = std::is_same_v<T, float>;
    const Array& array = value.asArray();
    numbers.reserve(array.size());
    for (const Value& element : array) {
        if (!element.isNumber() ||
            !holds(element, isFloat ? -kFloatMax : 0.0, isFloat ? kFloatMax : kUInt32Max))
            continue;
        if constexpr (isFloat)
            numbers.push_back(static_cast<float>(element.numberValue()));
        else
            numbers.push_back(truncateToUInt32(element.numberValue()));
    }
    if (numbers.size() != array.size())
        platform::log("Lap: dropped " + std::to_string(array.size() - numbers.size()) + " entries of \"" +
                      std::string(key) + "\" that are not numbers in its range");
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

Lap::Lap(KeyedUnarchiver& coder) : Lap() {
    timeStand = int32At(coder, "timeStand");
    timeWalk = int32At(coder, "timeWalk");
    timeJog = int32At(coder, "timeJog");
    timeRun = int32At(coder, "timeRun");
    distanceWalk = floatAt(coder, "distanceWalk");
    distanceJog = floatAt(coder, "distanceJog");
    distanceRun = floatAt(coder, "distanceRun");
    caloriesStand = floatAt(coder, "caloriesStand");
    caloriesWalk = floatAt(coder, "caloriesWalk");
    caloriesJog = floatAt(coder, "caloriesJog");
    caloriesRun = floatAt(coder, "caloriesRun");
    stepsWalk = uint32At(coder, "stepsWalk");
    stepsJog = uint32At(coder, "stepsJog");
    stepsRun = uint32At(coder, "stepsRun");
    calories = numbersAt<float>(coder, "calories");
    // Speeds written under the old key were wrong; only the fixed series is read.
    speeds = numbersAt<float>(coder, "speeds-fixed");
    steps = numbersAt<uint32_t>(coder, "steps");
    if (coder.containsKey("locations")) {
        for (const auto& location : coder.decodeObjects<platform::Location>("locations"))
            locations.push_back(*location);
    }
    altitudes = numbersAt<uint32_t>(coder, "altitudes");
    hAccuracies = numbersAt<uint32_t>(coder, "hAccuracies");
    vAccuracies = numbersAt<uint32_t>(coder, "vAccuracies");
    heartrates = numbersAt<uint32_t>(coder, "heartrates");
    if (auto date = dateAt(coder, "start"))
        start = *date;
    if (auto date = dateAt(coder, "stop"))
        stop = *date;
    // Earlier versions kept a single heart rate per lap.
    if (auto legacy = numberAt(coder, "heartRate"); legacy && legacy->integerValue() >= 1)
        heartrates.push_back(static_cast<uint32_t>(std::min<int64_t>(legacy->integerValue(), INT32_MAX)));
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
    encodeWithCoder(coder, Growing{stepsWalk, distanceWalk, caloriesWalk, *start, *stop});
}

void Lap::encodeWithCoder(KeyedArchiver& coder, const Growing& growing) const {
    coder.encodeInt32("timeStand", storedSeconds(timeStand));
    coder.encodeInt32("timeWalk", storedSeconds(timeWalk));
    coder.encodeInt32("timeJog", storedSeconds(timeJog));
    coder.encodeInt32("timeRun", storedSeconds(timeRun));
    coder.encodeFloat("distanceWalk", growing.distanceWalk);
    coder.encodeFloat("distanceJog", distanceJog);
    coder.encodeFloat("distanceRun", distanceRun);
    coder.encodeFloat("caloriesStand", caloriesStand);
    coder.encodeFloat("caloriesWalk", growing.caloriesWalk);
    coder.encodeFloat("caloriesJog", caloriesJog);
    coder.encodeFloat("caloriesRun", caloriesRun);
    coder.encodeInt32("stepsWalk", static_cast<int32_t>(growing.stepsWalk));
    coder.encodeInt32("stepsJog", static_cast<int32_t>(stepsJog));
    coder.encodeInt32("stepsRun", static_cast<int32_t>(stepsRun));
    coder.encodeValue("calories", arrayOf(calories));
    coder.encodeValue("speeds-fixed", arrayOf(speeds));
    coder.encodeValue("steps", arrayOf(steps));
    std::vector<const platform::Coding*> track;
    track.reserve(locations.size());
    for (const auto& location : locations)
        track.push_back(&location);
    coder.encodeObjects("locations", track);
    coder.encodeValue("altitudes", arrayOf(altitudes));
    coder.encodeValue("hAccuracies", arrayOf(hAccuracies));
    coder.encodeValue("vAccuracies", arrayOf(vAccuracies));
    coder.encodeValue("heartrates", arrayOf(heartrates));
    coder.encodeValue("start", Value(growing.start));
    coder.encodeValue("stop", Value(growing.stop));
    coder.encodeValue("notes", notes ? Value(*notes) : Value());
    coder.encodeInt32("feelingType", feelingType);
    coder.encodeInt32("weatherType", weatherType);
    coder.encodeInt32("terrainType", terrainType);
}
