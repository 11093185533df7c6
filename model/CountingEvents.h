#pragma once

// What happens to the count besides counting, told on the default centre so that whoever keeps
// account of the steps (the run's report) can say why the stored days hold fewer than were heard:
//
//   - the user takes steps away from a day: a lap or the day cleared, days removed
//     (note::stepsCleared, told where the clear happens, with the steps it took);
//   - the idle detector pauses the meter after its time without movement (note::idleStopped);
//   - a step is heard while the meter does not count (note::stepNotCounted, posted bare).
//
// The teller and the listener meet only through these functions, which keep the user
// information's keys.

#include "model/Day.h"
#include "platform/foundation/Notification.h"

#include <cstdint>
#include <optional>

namespace counting {

struct StepsCleared {
    CalendarDate day;
    uint32_t steps = 0;
};

void tellStepsCleared(CalendarDate day, uint32_t steps);
std::optional<StepsCleared> stepsClearedIn(const platform::Notification& notification);

void tellIdleStop(double hours);
// The hours without movement after which the meter was paused.
std::optional<double> idleStopHoursIn(const platform::Notification& notification);

} // namespace counting
