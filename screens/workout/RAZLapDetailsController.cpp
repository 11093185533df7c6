#include "screens/workout/RAZLapDetailsController.h"

#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/workout/MeterText.h"

RAZLapDetailsController::RAZLapDetailsController(Config& config_) : config(&config_) {
    setTitle(meterText("meter__ Lap"));
}

void RAZLapDetailsController::setData(Lap* lap_, bool showNew_, bool goToNotes_) {
    lap = lap_;
    showNew = showNew_;
    goToNotes = goToNotes_;
}

void RAZLapDetailsController::saveAndStartNewLap() {
    if (showNew)
        platform::post(note::startNewLap);
}
