#include "screens/workout/RAZPulseTimerController.h"

#include "screens/workout/MeterText.h"

RAZPulseTimerController::RAZPulseTimerController(Config& config_) : config(&config_) {
    setTitle(meterText("meter__ Pulse"));
}

void RAZPulseTimerController::setData(Lap* lap_) {
    lap = lap_;
    if (isViewLoaded())
        ++displayCount;
}
