#pragma once

// The lap details screen. The meter hands it the current lap and offers its save-and-start-a-
// new-lap button, which posts note::startNewLap.

#include "model/NotificationNames.h"
#include "platform/ui/ViewController.h"

class Config;
class Lap;

class RAZLapDetailsController : public platform::ViewController {
public:
    explicit RAZLapDetailsController(Config& config);

    void setData(Lap* lap, bool showNew, bool goToNotes);
    void saveAndStartNewLap();

    Config* config;
    Lap* lap = nullptr;
    bool showNew = false;
    bool goToNotes = false;
};
