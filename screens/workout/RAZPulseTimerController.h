#pragma once

// The manual pulse measurement screen: the measured pulse goes into the lap it was given.

#include "platform/ui/ViewController.h"

class Config;
class Lap;

class RAZPulseTimerController : public platform::ViewController {
public:
    explicit RAZPulseTimerController(Config& config);

    void setData(Lap* lap);
    // How often the lap was shown anew, for the ones who watch it.
    int displayCount = 0;

    Config* config;
    Lap* lap = nullptr;
};
