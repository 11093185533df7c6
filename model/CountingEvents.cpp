/*
 * Packs two events about the count into notifications on the default centre and unpacks them for
 * listeners. Each telling function has a reading counterpart that uses the same key constants, so
 * a change to the layout has to be made in both. The readers return nullopt when the entries they
 * look for are absent.
 */
#include "model/CountingEvents.h"

#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

namespace counting {

namespace {

constexpr const char* kSteps = "steps";
constexpr const char* kDay = "day";
constexpr const char* kHours = "hours";

} // namespace

void tellStepsCleared(CalendarDate day, uint32_t steps) {
    // By its calendar date: the zone in force when it is read may put the day's midnight on
    // another date.
    const platform::Dictionary info{{kSteps, steps}, {kDay, platform::Array{day.year, day.month, day.day}}};
    platform::NotificationCenter::defaultCenter().post(note::stepsCleared, nullptr, info);
}

std::optional<StepsCleared> stepsClearedIn(const platform::Notification& notification) {
    if (!notification.userInfo)
        return std::nullopt;
    const auto steps = notification.userInfo->find(kSteps);
    const auto day = notification.userInfo->find(kDay);
    // The end tests come first because an iterator may be looked into only once its key was found;
    // the size test covers the three indexes used below.
    if (steps == notification.userInfo->end() || day == notification.userInfo->end() ||
        !steps->second.isInteger() || !day->second.isArray() || day->second.asArray().size() != 3)
        return std::nullopt;
    const auto& date = day->second.asArray();
    // Year, month, day is the order in which tellStepsCleared writes the array.
    return StepsCleared{{static_cast<int>(date[0].integerValue()), static_cast<int>(date[1].integerValue()),
                         static_cast<int>(date[2].integerValue())},
                        static_cast<uint32_t>(steps->second.asInteger())};
}

void tellIdleStop(double hours) {
    platform::NotificationCenter::defaultCenter().post(note::idleStopped, nullptr,
                                                       platform::Dictionary{{kHours, hours}});
}

// Zero hours still counts as a value; nullopt means there was no user information or no such
// entry.
std::optional<double> idleStopHoursIn(const platform::Notification& notification) {
    if (!notification.userInfo)
        return std::nullopt;
    const auto hours = notification.userInfo->find(kHours);
    if (hours == notification.userInfo->end())
        return std::nullopt;
    return hours->second.numberValue();
}

} // namespace counting
