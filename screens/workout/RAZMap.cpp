#include "screens/workout/RAZMap.h"

#include "model/Config.h"
#include "model/Day.h"
#include "model/Lap.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "screens/workout/MeterText.h"

RAZMap::RAZMap(Config& config_, Day* day_, Lap* lap_) : config(&config_) {
    setTitle(meterText("meter__ Map"));
    setData(day_, lap_);
    auto& center = platform::NotificationCenter::defaultCenter();
    // A new lap or day replaces the records the live map points at.
    m_observers.push_back(center.addObserver(this, note::newLapStarted, [this](auto&) {
        if (isLiveLap && config->day)
            setData(config->day.get(), &config->day->getCurrentLap());
        refresh();
    }));
    for (platform::NotificationName name :
         {platform::Application::kDidReceiveMemoryWarning, platform::Application::kDidEnterBackground,
          note::newGPSLocationAdded, note::resetCurrentLapStats, note::stepsUpdated,
          note::averageStatsUpdated})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { refresh(); }));
}

RAZMap::~RAZMap() = default;

void RAZMap::setData(Day* day_, Lap* lap_) {
    day = day_;
    lap = lap_;
    lapsWithTrack.clear();
    isCurrentLap = false;
    if (!day)
        return;
    for (const auto& each : day->laps)
        if (!each->locations.empty())
            lapsWithTrack.push_back(each.get());
    isCurrentLap = !day->laps.empty() && lap == day->laps.back().get();
}

void RAZMap::refresh() {
    ++refreshCount;
}
