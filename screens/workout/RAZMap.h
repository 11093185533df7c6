#pragma once

// The lap map: the day's laps that have a track, with the shown lap marked as the day's current
// one or not, and whether it is the live lap. It follows the engine's lap and track updates.

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ViewController.h"

#include <vector>

class Config;
class Day;
class Lap;

class RAZMap : public platform::ViewController {
public:
    RAZMap(Config& config, Day* day, Lap* lap);
    ~RAZMap() override;

    void setData(Day* day, Lap* lap);
    void setIsLiveLap(bool live) { isLiveLap = live; }
    void refresh();

    Config* config;
    Day* day = nullptr;
    Lap* lap = nullptr;
    std::vector<const Lap*> lapsWithTrack;
    bool isCurrentLap = false;
    bool isLiveLap = false;
    int refreshCount = 0;

private:
    std::vector<platform::ObserverToken> m_observers;
};
