#include "screens/workout/RAZPulseTimerController.h"

#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/workout/MeterText.h"

namespace {

constexpr uint32_t kGetReadySeconds = 5;
constexpr uint32_t kCountingSeconds = 15;

} // namespace

RAZPulseTimerController::RAZPulseTimerController(Config& config_) : config(&config_) {
    setTitle(meterText("meter__ Pulse"));
}

void RAZPulseTimerController::setData(Lap* lap_) {
    lap = lap_;
    if (isViewLoaded())
        ++displayCount;
}

void RAZPulseTimerController::start() {
    mode = 1;
    progress = 0.0f;
    startTickTimer();
}

void RAZPulseTimerController::reset() {
    tickTimer.invalidate();
    mode = 0;
    progress = 0.0f;
}

void RAZPulseTimerController::startTickTimer() {
    tickTimer.invalidate();
    ticks = 0;
    tickTimer = platform::Timer::scheduled(1.0, true, [this] { tickTimerCallback(); });
}

void RAZPulseTimerController::tickTimerCallback() {
    uint32_t phase = mode == 1 ? kGetReadySeconds : kCountingSeconds;
    if (mode != 1 && mode != 2)
        return;
    if (ticks < phase) {
        ++ticks;
        progress = static_cast<float>(ticks) / static_cast<float>(phase);
        return;
    }
    tickTimer.invalidate();
    platform::post(note::playWhistle);
    if (mode == 1) {
        mode = 2;
        progress = 0.0f;
        startTickTimer();
        return;
    }
    mode = 3;
}
